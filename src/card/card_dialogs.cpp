#include "card_dialogs.h"

#include "data/karte_speichern.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QWidget>

namespace card {
namespace {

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
        const bool command = key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_X;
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

// Draws the items of a place list with their postal codes.
class PlaceList : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QString text(const QModelIndex &index)
    {
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString plz = index.data(Qt::UserRole).toString().trimmed();
        return plz.isEmpty() ? name : name + QStringLiteral(" (") + plz + QLatin1Char(')');
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = text(index);
    }
};

} // namespace

void showPostalCodes(QComboBox *box, const QStringList &postalCodes)
{
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, postalCodes.value(i), Qt::UserRole);
    if (!dynamic_cast<PlaceList *>(box->view()->itemDelegate()))
        box->view()->setItemDelegate(new PlaceList(box->view()));
}

QString placeListText(const QComboBox *box, int row)
{
    const QModelIndex index = box->model()->index(row, box->modelColumn());
    return dynamic_cast<PlaceList *>(box->view()->itemDelegate()) ? PlaceList::text(index)
                                                                  : index.data(Qt::DisplayRole).toString();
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
