#include "core/utils/uuid.h"

#include <QUuid>

namespace varnel {

QString newUuidV4()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace varnel
