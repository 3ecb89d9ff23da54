#pragma once

#include <QLineEdit>
#include <QString>
#include <string>

namespace kestrova {

// The program's texts are 8-bit, in the locale's encoding, as the core reads and writes them.
inline std::string LocalText(const QString& text) { return text.toLocal8Bit().toStdString(); }

// What a box holds, as the core takes it.
inline std::string TextOf(const QLineEdit* box) { return LocalText(box->text()); }

}  // namespace kestrova
