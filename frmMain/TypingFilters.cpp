/*
 * Restricts typing in a line edit with event filters that swallow a key press or an input-method
 * commit before the box sees it. Both filters take the candidate text from TypedText and let pass
 * whatever InsertsText turns down, so editing keys and unrelated events reach the box.
 */
#include "frmMain/TypingFilters.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace kestrova {

namespace {

// Text that typing would insert: printable characters only (control keys such as Backspace or
// the paste shortcut carry control characters and pass).
bool InsertsText(const QString& text) { return !text.isEmpty() && text.at(0) >= QChar(0x20); }

bool AllDigits(const QString& text) {
    for (const QChar c : text) {
        if (c < QChar('0') || c > QChar('9')) return false;
    }
    return true;
}

QString TypedText(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) return QString();
        return key->text();
    }
    if (event->type() == QEvent::InputMethod) {
        return static_cast<QInputMethodEvent*>(event)->commitString();
    }
    return QString();
}

class DigitsOnlyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        const QString text = TypedText(event);
        // True stops the event. A commit is judged as a whole: "1a" is dropped entirely, its digit
        // included.
        return InsertsText(text) && !AllDigits(text);
    }
};

class TypedLengthLimit : public QObject {
public:
    TypedLengthLimit(QLineEdit* edit, int limit) : QObject(edit), edit_(edit), limit_(limit) {}
    bool eventFilter(QObject*, QEvent* event) override {
        const QString text = TypedText(event);
        if (!InsertsText(text)) return false;
        // Typing replaces the selection, so selected characters are not counted: with a limit of 4
        // and "23" selected in "1234", kept is 2 and two more characters fit.
        const int kept = edit_->text().size() - edit_->selectedText().size();
        return kept + text.size() > limit_;
    }

private:
    QLineEdit* edit_;
    int limit_;
};

}  // namespace

void InstallDigitsOnlyFilter(QLineEdit* edit) {
    // The edit is the filter's parent and deletes it.
    edit->installEventFilter(new DigitsOnlyFilter(edit));
}

void InstallTypedLengthLimit(QLineEdit* edit, int limit) {
    edit->installEventFilter(new TypedLengthLimit(edit, limit));
}

}  // namespace kestrova
