/*
 * Works out the marker text of a numbered list item from its place in the node tree. levelString()
 * takes the number from indexInSameLevel() and the style from the depth modulo 3, so the styles
 * repeat every three levels. Nothing is stored: each call walks the ancestors and the earlier
 * siblings again.
 */
#include "editor/block_component/numbered_list_label.h"

#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/standard_block_nodes.h"

namespace scrivlet {

int indexInRootLevel(const Node& node)
{
    int level = 0;
    for (const Node* p = node.parent(); p; p = p->parent())
        if (p->type() == BlockTypes::numberedList)
            ++level;
    return level;
}

int indexInSameLevel(const Node& node)
{
    NodePtr previous = node.previous();
    if (!previous || previous->type() != BlockTypes::numberedList)
        return numberedListStart(node).value_or(1);
    int count = 1;
    NodePtr first;
    while (previous && previous->type() == BlockTypes::numberedList) {
        ++count;
        first = previous;
        previous = previous->previous();
    }
    const auto start = numberedListStart(*first);
    // The count includes the item itself, hence the minus 1: in a run that starts at 5 the third
    // item gets 5 + 3 - 1 = 7.
    return start ? *start + count - 1 : count;
}

QString latinNumber(int value)
{
    QString text;
    while (value > 0) {
        // There is no zero digit, so 1 to 26 are shifted to 0 to 25: 28 becomes 27, gives "b" and
        // leaves 1, which gives "a", so "ab".
        --value;
        text.prepend(QChar(u'a' + value % 26));
        value /= 26;
    }
    return text;
}

QString romanNumber(int value)
{
    if (value < 1 || value > 3999)
        return QString::number(value);
    static const std::pair<int, const char*> table[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    QString text;
    for (const auto& [amount, letters] : table) {
        // The amounts fall and include the subtractive pairs, so taking the largest that fits is
        // enough: 14 gives "X", then "IV".
        while (value >= amount) {
            text += QLatin1String(letters);
            value -= amount;
        }
    }
    return text;
}

QString levelString(const Node& node)
{
    const int number = indexInSameLevel(node);
    QString text;
    switch (indexInRootLevel(node) % 3) {
    case 1:
        text = latinNumber(number);
        break;
    case 2:
        text = romanNumber(number);
        break;
    default:
        text = QString::number(number);
    }
    return text + QLatin1Char('.');
}

} // namespace scrivlet
