#include "core/theme/app_icon.h"

#include "core/theme/app_fonts.h"

#include <QPainter>

namespace varnel {

QString AppIcon::text() const
{
    const char32_t cp[] = {codePoint};
    return QString::fromUcs4(cp, 1);
}

QString AppIcon::family() const
{
    switch (set) {
    case Set::lucide:
        return AppFonts::lucide();
    case Set::materialOutlined:
        return AppFonts::materialIconsOutlined();
    case Set::material:
        break;
    }
    return AppFonts::materialIcons();
}

void AppIcon::paint(QPainter& painter, const QRectF& rect, double size, const QColor& color) const
{
    if (isNull()) {
        return;
    }
    painter.save();
    QFont font = AppFonts::font(family(), size);
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text());
    painter.restore();
}

const MaterialIconName* materialIconNames(int* count)
{
    using namespace AppIcons;
    static const MaterialIconName names[] = {
        {"arrow_back", arrowBack},
        {"arrow_forward", arrowForward},
        {"arrow_upward", arrowUpward},
        {"arrow_downward", arrowDownward},
        {"format_paint", formatPaint},
        {"format_clear", formatClear},
        {"check", check},
        {"chevron_right", chevronRight},
        {"unfold_more", unfoldMore},
        {"search", search},
        {"warning_amber", warningAmber},
        {"visibility", visibility},
        {"visibility_off", visibilityOff},
        {"delete_outline", deleteOutline},
        {"edit", edit},
        {"error_outline", errorOutline},
        {"link", link},
        {"open_in_new", openInNew},
        {"content_copy", contentCopy},
        {"share", share},
        {"folder", folder},
        {"description", description},
        {"add", add},
        {"close", close},
        {"palette", palette},
        {"push_pin", pushPin},
        {"lock_outline", lockOutline},
        {"shield", shield},
        {"restore", restore},
        {"key", key},
        {"lock", lock},
        {"wifi", wifi},
        {"sync", sync},
        {"verified_user", verifiedUser},
        {"tag", tag},
        {"check_circle", checkCircle},
        {"cancel", cancel},
        {"timer", timer},
        {"info_outline", infoOutline},
        {"help_outline", helpOutline},
        {"dialpad", dialpad},
        {"backspace", backspace},
        {"devices", devices},
        {"logout", logout},
        {"123", numerals},
        {"check_box", checkBox},
        {"calendar_today", calendarToday},
        {"text_fields", textFields},
        {"more_vert", moreVert},
        {"more_horiz", moreHoriz},
        {"notes", notes},
        {"looks_one", looksOne},
        {"looks_two", looksTwo},
        {"looks_3", looks3},
        {"format_bold", formatBold},
        {"format_italic", formatItalic},
        {"format_underlined", formatUnderlined},
        {"strikethrough_s", strikethroughS},
        {"code", code},
        {"format_color_text", formatColorText},
        {"format_color_fill", formatColorFill},
        {"format_align_left", formatAlignLeft},
        {"format_align_center", formatAlignCenter},
        {"format_align_right", formatAlignRight},
        {"format_align_justify", formatAlignJustify},
        {"format_color_reset", formatColorReset},
        {"arrow_drop_up", arrowDropUp},
        {"arrow_drop_down", arrowDropDown},
        {"table_chart", tableChart},
        {"undo", undo},
        {"redo", redo},
        {"format_list_bulleted", formatListBulleted},
        {"format_list_numbered", formatListNumbered},
        {"format_quote", formatQuote},
        {"format_indent_decrease", formatIndentDecrease},
        {"format_indent_increase", formatIndentIncrease},
        {"play_arrow", playArrow},
        {"emoji_emotions", emojiEmotionsOutlined},
        {"image", imageOutlined},
        {"check_box", checkBoxOutlined},
        {"data_object", dataObjectOutlined},
        {"window", windowOutlined},
        {"warning", warning},
        {"data_object", dataObject},
        {"expand_more", expandMore},
        {"chevron_left", chevronLeft},
        {"filter_list", filterList},
        {"settings", settings},
        {"note_add", noteAdd},
        {"create_new_folder", createNewFolder},
        {"sync_problem", syncProblem},
        {"keyboard_tab", keyboardTab},
        {"delete", deleteForever},
        {"refresh", refresh},
        {"folder_delete", folderDelete},
        {"note", note},
        {"access_time", accessTime},
        {"tag_faces", tagFaces},
        {"pets", pets},
        {"fastfood", fastfood},
        {"directions_run", directionsRun},
        {"location_city", locationCity},
        {"lightbulb_outline", lightbulbOutline},
        {"emoji_symbols", emojiSymbols},
        {"flag", flag},
    };
    *count = static_cast<int>(std::size(names));
    return names;
}

} // namespace varnel
