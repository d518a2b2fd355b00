#pragma once

#include "lib/sheets/cell.h"

#include <QString>

// The two renderings of a cell as text, and the number texts they are built from. Pure functions: safe on
// any thread.

// The recipient list's "every cell as text": a whole number without a decimal part (1012345678), another
// number as its shortest round-trip decimal, dates as "YYYY-MM-DD HH:MM:SS", booleans "True"/"False", and
// a missing-value mark (is_missing_mark) or an empty cell as empty text.
QString recipient_cell_text(const Sheet& sheet, const Cell& cell);

// The merge tab's display-format rendering, with the .xlsx rules or the .xls rules after sheet.source:
// thousands separators when the format has "," (two decimals for a fraction), plain digits or the
// shortest round-trip decimal otherwise; dates, times and durations; booleans; errors.
QString display_cell_text(const Sheet& sheet, const Cell& cell);

// The common marks of a missing value (NA, N/A, NULL, nan, #N/A, ...), compared exactly; "" too.
bool is_missing_mark(const QString& text);

// Number texts.
QString shortest_decimal(double value);                                   // 0.25, 1234.5678, 1e-05, 1.5e+20
QString whole_or_shortest(double value);                                  // 1234 for 1234.0, else shortest_decimal
QString with_thousands(double value);                                     // 1,234 for a whole value, 1,234.50 otherwise
QString excel_datetime_text(double serial, bool date1904, bool duration); // "#VALUE!" when out of range
QString xls_date_text(double serial, bool date1904);                      // "" when out of range

// The name of a BIFF error code (42 → "#N/A"), or "" for an unknown code.
QString error_name(int code);
// The BIFF code of an error name ("#N/A" → 42), or -1.
int error_code(const QString& name);
