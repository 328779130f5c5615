/*
 * Reads a locale's number symbols, digit shapes and short date pattern from ICU and formats
 * numbers with them. The constructor loads everything once, and forName() keeps the finished
 * objects in a cache that current() also goes through. Where ICU reports a failure, a warning is
 * logged and plain defaults take over, so the symbols, digits and date pattern are filled in
 * either way.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_locale.h"

#include "core/utils/startup_locale.h"

#include <QHash>
#include <QLoggingCategory>

#include <mutex>

#include <unicode/dcfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcDataGridLocale, "varnel.datagrid.locale")

QString toQString(const icu::UnicodeString& text)
{
    // ICU and Qt both store UTF-16, so the units are copied as they are, without conversion.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Returns null on failure; the format methods test for that and fall back to localeDigits().
std::unique_ptr<icu::NumberFormat> numberFormat(const icu::Locale& locale, int maxFraction)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !format) {
        qCWarning(lcDataGridLocale)
            << "No number format for" << locale.getName() << u_errorName(status);
        return nullptr;
    }
    format->setGroupingUsed(true);
    format->setMaximumFractionDigits(maxFraction);
    return format;
}

} // namespace

struct DataGridLocale::Formatters {
    std::unique_ptr<icu::NumberFormat> integer;
    std::unique_ptr<icu::NumberFormat> decimal;
};

DataGridLocale::DataGridLocale(const QString& name) : m_formatters(std::make_unique<Formatters>())
{
    const icu::Locale locale(name.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        using S = icu::DecimalFormatSymbols;
        m_decimalSeparator = toQString(symbols.getSymbol(S::kDecimalSeparatorSymbol));
        m_groupingSeparator = toQString(symbols.getSymbol(S::kGroupingSeparatorSymbol));
        m_minusSign = toQString(symbols.getSymbol(S::kMinusSignSymbol));
        // The symbols are listed one by one because ICU's constants for the digits are not
        // consecutive; the index is the digit's value.
        const S::ENumberFormatSymbol digitSymbols[10] = {
            S::kZeroDigitSymbol,  S::kOneDigitSymbol,  S::kTwoDigitSymbol, S::kThreeDigitSymbol,
            S::kFourDigitSymbol,  S::kFiveDigitSymbol, S::kSixDigitSymbol, S::kSevenDigitSymbol,
            S::kEightDigitSymbol, S::kNineDigitSymbol};
        for (int i = 0; i < 10; ++i)
            m_digits[std::size_t(i)] = toQString(symbols.getSymbol(digitSymbols[i]));
    } else {
        qCWarning(lcDataGridLocale) << "No number symbols for" << name << u_errorName(status);
        m_decimalSeparator = QStringLiteral(".");
        m_groupingSeparator = QStringLiteral(",");
        m_minusSign = QStringLiteral("-");
        for (int i = 0; i < 10; ++i)
            m_digits[std::size_t(i)] = QString(QChar(u'0' + i));
    }

    // ICU functions do nothing when they are handed a failed status, so an earlier failure must be
    // cleared before the next call.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_SUCCESS(status) && generator) {
        // The skeleton names only the fields; ICU picks their order and separators, for example
        // M/d/y for en_US.
        m_shortDatePattern = toQString(generator->getBestPattern(u"yMd", status));
    }
    if (U_FAILURE(status) || m_shortDatePattern.isEmpty()) {
        qCWarning(lcDataGridLocale) << "No yMd pattern for" << name << u_errorName(status);
        m_shortDatePattern = QStringLiteral("y-MM-dd");
    }

    m_formatters->integer = numberFormat(locale, 0);
    m_formatters->decimal = numberFormat(locale, 10);
}

// Defined here because the unique_ptr can only be destroyed where Formatters is a complete type.
DataGridLocale::~DataGridLocale() = default;

std::shared_ptr<const DataGridLocale> DataGridLocale::forName(const QString& name)
{
    // Building the ICU objects costs far more than a lookup; a process sees few locales.
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const DataGridLocale>> cache;
    const std::lock_guard lock(mutex);
    // A new name inserts an empty pointer, which is filled while the lock is still held, so two
    // threads can't build the same locale twice. The constructor is private, which rules out
    // make_shared.
    auto& entry = cache[name];
    if (!entry)
        entry.reset(new DataGridLocale(name));
    return entry;
}

std::shared_ptr<const DataGridLocale> DataGridLocale::current()
{
    return forName(formattingLocale());
}

QString DataGridLocale::formatInteger(qint64 value) const
{
    if (!m_formatters->integer)
        return localeDigits(QString::number(value));
    icu::UnicodeString out;
    // The cast selects ICU's 64-bit overload; where qint64 and int64_t are different types, the
    // call would otherwise be ambiguous.
    m_formatters->integer->format(int64_t(value), out);
    return toQString(out);
}

QString DataGridLocale::formatDecimal(double value) const
{
    if (!m_formatters->decimal)
        return localeDigits(QString::number(value, 'f', 10));
    icu::UnicodeString out;
    m_formatters->decimal->format(value, out);
    return toQString(out);
}

QString DataGridLocale::localeDigits(const QString& ascii) const
{
    QString out;
    out.reserve(ascii.size());
    for (const QChar c : ascii) {
        // Signs, separators and other characters pass through unchanged.
        if (c >= u'0' && c <= u'9')
            out += m_digits[std::size_t(c.unicode() - u'0')];
        else
            out += c;
    }
    return out;
}

} // namespace varnel
