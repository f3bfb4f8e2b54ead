#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// Saving a stored row that a window read earlier, when other planners may
// have changed it since. A window remembers each field as it read it; a save
// writes only the fields the user changed, and only while the row still
// holds what the save saw: the update names the old value of every column it
// sets in its where clause. A field another planner changed to something
// else meanwhile is a question to the user (keep that value, or write the
// typed one); fields only one side changed are never a question, so changes
// of different fields by two planners both survive.
//
// Two steps, so that no lock is held while the user thinks: plane() reads the
// row as it is now and asks, outside any transaction; schreibe() runs the
// guarded update inside the caller's transaction and says whether the row
// still was as planned. When it was not (a third change in between), the
// caller rolls back and plans again; answers already given to the same
// values are not asked twice.
namespace abgleich {

// One column of the row.
struct Feld
{
    QString spalte;
    // The subject of the question, with its article: "Die Strasse".
    QString name;
    // As the window read it, and as it holds it now. An invalid gelesen
    // (QVariant()) means the caller read nothing: the stored value counts as
    // read, so a change is written without a question.
    QVariant gelesen;
    QVariant eingabe;
    // What the column reads as in the window's terms (e.g. NULL as empty
    // text); the value itself when empty.
    std::function<QVariant(const QVariant &)> wie_gelesen;
    // How a value is shown in the question; its text when empty.
    std::function<QString(const QVariant &)> zeigen;
    // The value written for eingabe; eingabe itself when invalid.
    QVariant schreiben;
    // The expression the column is read and compared by ("danke + 0" for a
    // bit column); the column when empty.
    QString ausdruck;
};

struct Zeile
{
    QString tabelle;
    QString schluessel;
    QVariant key;
    QList<Feld> felder;
    // A table without a key whose name is not unique: the further columns
    // that name the row, with their values as read (compared byte for byte);
    // then at most one row is written.
    QList<QPair<QString, QVariant>> auch;
};

// The answers given during one save, so that planning again after a third
// change asks only about what is new.
using Antworten = QHash<QString, bool>;

struct Plan
{
    enum Stand {
        nichts,      // nothing to write: unchanged, or stored already as typed
        schreiben,   // setzen holds the columns to write
        weg,         // the row is gone
        abgebrochen  // the user left a question with Escape: nothing may be written
    };
    Stand stand = nichts;
    struct Setzen
    {
        QString spalte;
        QString ausdruck;
        QVariant wert;
        // As the server held it when planned; a date or time as the
        // server's text, since a zero date has no QDate.
        QVariant bisher;
    };
    QList<Setzen> setzen;
    // Per field (index of Zeile::felder): the stored value in the window's
    // terms as planned, and whether the other planner's value was kept.
    QList<QVariant> jetzt;
    QList<bool> behalten;
    // The field whose question was left with Escape, or -1.
    int offen = -1;
};

// Equal in the window's terms: NULL and an invalid value are equal to each
// other only; texts compare exactly (case and blanks count).
bool gleich(const QVariant &a, const QVariant &b);

// Reads the row as it is now and decides per field; asks the user through
// the message service about every field both sides changed to different
// values. Throws DbError.
Plan plane(const Zeile &zeile, Antworten &antworten);

// What becomes of one field, given what is stored now (in the window's
// terms): nothing to write, write the typed value, keep the other planner's
// value (the user's answer), or the question was left with Escape. wo names
// the row, so that an answer is not taken for another row's field.
enum class Wahl { nichts, schreiben, behalten, abgebrochen };
Wahl entscheide(const QString &wo, const Feld &feld, const QVariant &jetzt, Antworten &antworten);

// Only the fields that changed, as the question lists them.
bool geaendert(const Feld &feld);

// The guarded update of a planned row (nothing when the plan writes
// nothing): true when the row was still as planned and is written now,
// false when it changed or went meanwhile. Throws DbError.
bool schreibe(const Zeile &zeile, const Plan &plan);

// True when the row holds every value the plan writes, in the window's
// terms (after the answer to the COMMIT was lost). Throws DbError.
bool steht(const Zeile &zeile, const Plan &plan);

// The row as it is now: the values of spalten, or nothing when it is gone.
// Throws DbError.
std::optional<QVariantList> jetzt(const Zeile &zeile, const QStringList &spalten);

// Deletes the row named by zeile (its key and the values in auch), at most
// one: true when it was there so. Throws DbError.
bool loesche(const Zeile &zeile);

// How many rows have this key (a table without a key may have several). Throws DbError.
int anzahl(const QString &tabelle, const QString &schluessel, const QVariant &key);

// True when the row with this key exists. Throws DbError.
bool vorhanden(const QString &tabelle, const QString &schluessel, const QVariant &key);

// The question for one field: the other planner's change and the typed value.
QString frage(const Feld &feld, const QVariant &gelesen, const QVariant &jetzt, const QVariant &eingabe);

} // namespace abgleich
