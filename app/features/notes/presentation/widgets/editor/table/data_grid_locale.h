#pragma once

#include <QString>

#include <array>
#include <memory>

namespace varnel {

/// The number and date conventions of one locale, as ICU's data gives them, for the data grid's
/// value forms. Made once per locale name and shared; every member is read-only.
class DataGridLocale
{
public:
    /// The conventions of the process-wide formatting locale (`formattingLocale`).
    [[nodiscard]] static std::shared_ptr<const DataGridLocale> current();
    /// The conventions of a locale name ("de", "en_GB"); a name ICU has no data for falls back
    /// along ICU's own chain (in the end to its root data).
    [[nodiscard]] static std::shared_ptr<const DataGridLocale> forName(const QString& name);

    ~DataGridLocale();

    [[nodiscard]] const QString& decimalSeparator() const { return m_decimalSeparator; }
    [[nodiscard]] const QString& groupingSeparator() const { return m_groupingSeparator; }
    [[nodiscard]] const QString& minusSign() const { return m_minusSign; }
    /// The short numeric date pattern: the best pattern for the CLDR skeleton "yMd".
    [[nodiscard]] const QString& shortDatePattern() const { return m_shortDatePattern; }

    /// The integer with the locale's grouping separators and digit shapes.
    [[nodiscard]] QString formatInteger(qint64 value) const;
    /// The value in the locale's decimal pattern: grouped, at most 10 fraction digits (rounded).
    [[nodiscard]] QString formatDecimal(double value) const;
    /// `ascii` with every digit 0 to 9 replaced by the locale's own digit shape.
    [[nodiscard]] QString localeDigits(const QString& ascii) const;

private:
    struct Formatters;
    explicit DataGridLocale(const QString& name);

    QString m_decimalSeparator;
    QString m_groupingSeparator;
    QString m_minusSign;
    QString m_shortDatePattern;
    std::array<QString, 10> m_digits;
    std::unique_ptr<Formatters> m_formatters;
};

} // namespace varnel
