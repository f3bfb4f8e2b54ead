#include "card_dialogs.h"

#include "data/karte_speichern.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QWidget>

namespace card {
namespace {

DialogRunner &runnerSlot()
{
    static DialogRunner runner;
    return runner;
}

// One filter for all fields: it lets the card's Ctrl+X ("Abbrechen") pass
// as a shortcut instead of being claimed by the field. Ctrl+A stays the
// field's: in a text field it selects the text, as users expect.
class CommandKeys : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool command =
            key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_X;
        if (!command)
            return false;
        key->ignore();
        return true;
    }
};

CommandKeys *commandKeys()
{
    static CommandKeys *filter = [] {
        auto *f = new CommandKeys;
        f->setParent(QCoreApplication::instance());
        return f;
    }();
    return filter;
}

} // namespace

DialogRunner setDialogRunner(DialogRunner runner)
{
    DialogRunner previous = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return previous;
}

int runDialog(QDialog &dialog)
{
    if (runnerSlot())
        return runnerSlot()(dialog);
    return dialog.exec();
}

QDate geschenkDatum(const QString &text)
{
    return karte::geschenk_datum(text);
}

QString geschenkDatumText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

void releaseCommandKeys(QWidget *field)
{
    field->installEventFilter(commandKeys());
}

} // namespace card
