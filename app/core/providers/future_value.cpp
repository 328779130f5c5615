#include "core/providers/future_value.h"
