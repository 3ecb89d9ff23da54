#pragma once

class QLineEdit;

namespace kestrova {

// Refuses typed characters other than the digits 0 to 9. Pasted text and text set by the
// program are not filtered; they are checked where they are converted.
void InstallDigitsOnlyFilter(QLineEdit* edit);

// Refuses typed characters once the box holds `limit` characters (pasting is not limited).
void InstallTypedLengthLimit(QLineEdit* edit, int limit);

}  // namespace kestrova
