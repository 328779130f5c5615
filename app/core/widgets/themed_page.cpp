#include "core/widgets/themed_page.h"

#include "core/theme/app_colors_context.h"

#include <QPainter>

namespace varnel {

void ThemedPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColorsContext::colors(this).background);
}

} // namespace varnel
