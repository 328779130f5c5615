#pragma once

// The theme mode is the one the application settings store.
#include "core/providers/app_settings.h"
