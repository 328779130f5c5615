/*
 * Builds short random ids from one shared, randomly seeded generator.
 */
#include "infra/pure/short_id.h"

#include <random>

namespace scrivlet {

QString shortId()
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    static std::mt19937 engine{std::random_device{}()};
    QString id(6, Qt::Uninitialized);
    // The alphabet has 64 characters, so masking with 63 always gives a valid index.
    for (int i = 0; i < 6; ++i)
        id[i] = QLatin1Char(alphabet[engine() & 63]);
    return id;
}

} // namespace scrivlet
