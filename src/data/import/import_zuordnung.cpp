#include "import_zuordnung.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace import_zuordnung {

namespace {

struct Name
{
    Feld feld;
    const char *text;
};

constexpr Name namen[] = {
    {Feld::Keins, ""},
    {Feld::Anrede, "Anrede"},
    {Feld::Name, "Name"},
    {Feld::Vorname, "Vorname"},
    {Feld::Strasse, "Strasse"},
    {Feld::Hausnummer, "Hausnummer"},
    {Feld::Adresszusatz, "Adresszusatz"},
    {Feld::PLZ, "PLZ"},
    {Feld::Ort, "Ort"},
    {Feld::Geburtsdatum, "Geburtsdatum"},
    {Feld::JahrErstesTreffen, "Jahr erstes Treffen"},
    {Feld::BekanntDurch, "Bekannt durch"},
    {Feld::Bemerkung, "Bemerkung"},
    {Feld::Eingeladen, "Eingeladen"},
    {Feld::Versendet, "Versendet"},
    {Feld::Verdankt, "Verdankt"},
    {Feld::Geantwortet, "Geantwortet"},
    {Feld::NummerArt, "Nummernart"},
    {Feld::NummerWert, "Nummer"},
    {Feld::Fest, "Fest"},
    {Feld::Haushalt, "Haushalt"},
    {Feld::Altersgruppe, "Altersgruppe"},
    {Feld::Allergene, "Allergene"},
    {Feld::Ernaehrung, "Ernährung"},
    {Feld::Zusage, "Zusage"},
    {Feld::Menue, "Menü"},
};

// Headings as folded and stripped of everything but letters.
const QHash<QString, Feld> &bekannte()
{
    static const QHash<QString, Feld> map = [] {
        QHash<QString, Feld> m;
        const auto add = [&m](Feld f, std::initializer_list<const char *> texte) {
            for (const char *t : texte)
                m.insert(QString::fromUtf8(t), f);
        };
        add(Feld::Anrede, {"anrede", "salutation", "title", "prefix", "nameprefix", "titel", "briefanrede"});
        add(Feld::Name, {"name", "nachname", "familienname", "lastname", "surname", "familyname", "zuname"});
        add(Feld::Vorname, {"vorname", "firstname", "givenname", "rufname", "vornamen"});
        add(Feld::Strasse, {"strasse", "str", "adresse", "address", "street", "homestreet", "anschrift",
                            "strasseundhausnummer", "strassenr", "addressstreet", "streetaddress", "addressline"});
        add(Feld::Hausnummer, {"hausnummer", "hausnr", "nr", "housenumber", "streetnumber"});
        add(Feld::Adresszusatz, {"adresszusatz", "zusatz", "co", "addressextended", "extendedaddress"});
        add(Feld::PLZ, {"plz", "postleitzahl", "zip", "zipcode", "postalcode", "postcode", "homepostalcode",
                        "addresspostalcode"});
        add(Feld::Ort, {"ort", "stadt", "wohnort", "city", "town", "homecity", "locality", "addresscity"});
        add(Feld::Geburtsdatum, {"geburtsdatum", "geburtstag", "gebdatum", "gebdat", "birthday", "birthdate",
                                 "dateofbirth", "dob"});
        add(Feld::JahrErstesTreffen, {"jahrerstestreffen", "erstestreffen", "eintrittsjahr", "eintritsjahr", "seit"});
        add(Feld::BekanntDurch, {"bekanntdurch", "geworben", "geworbendurch", "referredby"});
        add(Feld::Bemerkung, {"bemerkung", "bemerkungen", "notiz", "notizen", "notes", "note", "kommentar",
                              "comment", "comments"});
        add(Feld::Eingeladen, {"eingeladen", "invited"});
        add(Feld::Versendet, {"versendet", "einladungversendet", "einladungversandt", "versandt", "sent"});
        add(Feld::Verdankt, {"verdankt", "gedankt", "thanked"});
        add(Feld::Geantwortet, {"geantwortet", "antwort", "answered", "replied", "rsvp"});
        add(Feld::Haushalt, {"haushalt", "household", "party", "haushaltsname", "partei"});
        add(Feld::Altersgruppe, {"altersgruppe", "agegroup", "kind", "child", "erwachsenoderkind"});
        add(Feld::Allergene, {"allergene", "allergien", "allergie", "allergies", "allergens", "allergy"});
        add(Feld::Ernaehrung, {"ernaehrung", "diaet", "diet", "dietary", "essenswunsch", "unvertraeglichkeit",
                               "unvertraeglichkeiten", "dietaryneeds"});
        add(Feld::Zusage, {"zusage", "rueckmeldung", "attending", "rsvpstatus", "kommt"});
        add(Feld::Menue, {"menue", "menu", "essen", "meal", "mealchoice", "hauptgang"});
        return m;
    }();
    return map;
}

// Number kinds by heading; the kind's name as Gastwerk calls it.
const QHash<QString, QString> &nummern()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        const auto add = [&m](const char *art, std::initializer_list<const char *> texte) {
            for (const char *t : texte)
                m.insert(QString::fromUtf8(t), QString::fromUtf8(art));
        };
        add("Tel.", {"tel", "telefon", "telephone", "phone", "festnetz", "homephone", "telefonprivat",
                     "privat", "phonevalue", "primaryphone", "telefonnummer", "phonenumber"});
        add("Handy", {"handy", "mobil", "mobile", "mobiltelefon", "mobilephone", "cell", "cellphone", "natel",
                      "handynummer", "mobilnummer"});
        add("E-Mail", {"email", "mail", "emailadresse", "emailaddress", "emailvalue", "mailadresse"});
        add("Fax", {"fax", "telefax", "homefax", "businessfax"});
        add("Geschäft", {"geschaeft", "geschaeftlich", "businessphone", "work", "workphone", "telefongeschaeft",
                          "buero"});
        return m;
    }();
    return map;
}

QString schluessel(const QString &kopf)
{
    QString f = falte(kopf);
    // "Phone 1 - Value", "E-Mail 2": position and the word value do not
    // change what a column holds.
    static const QRegularExpression notLetters(QStringLiteral("[^a-z]"));
    f.remove(notLetters);
    if (f.endsWith(QLatin1String("value")) && f.size() > 5)
        f.chop(5);
    return f;
}

QString ablage()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quenbrik/gastwerk_import.conf");
}

QString layout_schluessel(const QStringList &kopf)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(kopf.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

QList<Feld> felder()
{
    return {Feld::Keins,     Feld::Anrede,       Feld::Name,       Feld::Vorname,
            Feld::Strasse,   Feld::Hausnummer,   Feld::Adresszusatz, Feld::PLZ,
            Feld::Ort,       Feld::Geburtsdatum, Feld::JahrErstesTreffen, Feld::BekanntDurch,
            Feld::Bemerkung, Feld::Eingeladen,   Feld::Versendet,  Feld::Verdankt,
            Feld::Geantwortet, Feld::Haushalt, Feld::Altersgruppe, Feld::Allergene,
            Feld::Ernaehrung, Feld::Zusage,     Feld::Menue};
}

QString feldname(Feld feld)
{
    for (const Name &n : namen)
        if (n.feld == feld)
            return QString::fromUtf8(n.text);
    return QString();
}

QString name(const Spalte &spalte)
{
    return spalte.feld == Feld::Nummer ? QStringLiteral("Nummer:") + spalte.art : feldname(spalte.feld);
}

bool aus_name(const QString &text, Spalte &spalte)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("Nummer:"), Qt::CaseInsensitive)) {
        spalte = {Feld::Nummer, t.mid(7).trimmed()};
        return !spalte.art.isEmpty();
    }
    if (t.isEmpty() || t == QLatin1String("-")) {
        spalte = {};
        return true;
    }
    for (const Name &n : namen) {
        if (t.compare(QString::fromUtf8(n.text), Qt::CaseInsensitive) == 0) {
            spalte = {n.feld, {}};
            return true;
        }
    }
    return false;
}

QString falte(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text.toLower()) {
        switch (c.unicode()) {
        case u'ä':
            out += QLatin1String("ae");
            continue;
        case u'ö':
            out += QLatin1String("oe");
            continue;
        case u'ü':
            out += QLatin1String("ue");
            continue;
        case u'ß':
            out += QLatin1String("ss");
            continue;
        default:
            break;
        }
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        const QString zerlegt = QString(c).normalized(QString::NormalizationForm_D);
        for (const QChar d : zerlegt)
            if (d.category() != QChar::Mark_NonSpacing)
                out += d;
    }
    return out;
}

Spalte erkenne(const QString &kopf)
{
    const QString lower = falte(kopf);
    // Type and label columns of web address books say what the next column
    // holds; they hold no guest data.
    if (lower.contains(QLatin1String("type")) || lower.contains(QLatin1String("label")))
        return {};
    const QString s = schluessel(kopf);
    if (s.isEmpty())
        return {};
    if (const auto it = bekannte().constFind(s); it != bekannte().constEnd())
        return {it.value(), {}};
    if (const auto it = nummern().constFind(s); it != nummern().constEnd())
        return {Feld::Nummer, it.value()};
    // "Mobile Phone", "Home Phone", "E-mail Address": a known kind word inside.
    for (const char *w : {"mobil", "handy", "natel", "cell"})
        if (s.contains(QLatin1String(w)))
            return {Feld::Nummer, QStringLiteral("Handy")};
    if (s.contains(QLatin1String("fax")))
        return {Feld::Nummer, QStringLiteral("Fax")};
    if (s.contains(QLatin1String("mail")))
        return {Feld::Nummer, QStringLiteral("E-Mail")};
    if (s.contains(QLatin1String("phone")) || s.contains(QLatin1String("telefon")))
        return {Feld::Nummer, s.contains(QLatin1String("business")) || s.contains(QLatin1String("work"))
                                  ? QStringLiteral("Geschäft")
                                  : QStringLiteral("Tel.")};
    return {};
}

Zuordnung erkenne(const QStringList &kopf)
{
    Zuordnung z;
    bool hat_strasse = false;
    for (const QString &k : kopf) {
        Spalte s = erkenne(k);
        // A second column the same field already took (Address Line 2,
        // Home Street 2) is the supplement, never a second street.
        if (s.feld == Feld::Strasse && hat_strasse)
            s = {Feld::Adresszusatz, {}};
        else if (s.feld != Feld::Keins && s.feld != Feld::Nummer &&
                 std::any_of(z.cbegin(), z.cend(), [&s](const Spalte &o) { return o.feld == s.feld; }))
            s = {};
        hat_strasse = hat_strasse || s.feld == Feld::Strasse;
        z.append(s);
    }
    return z;
}

Zuordnung adressexport()
{
    Zuordnung z;
    for (const Feld f : {Feld::Anrede, Feld::Name, Feld::Vorname, Feld::Strasse, Feld::Adresszusatz, Feld::PLZ, Feld::Ort,
                         Feld::NummerArt, Feld::NummerWert, Feld::Eingeladen, Feld::Versendet, Feld::Verdankt,
                         Feld::Geantwortet, Feld::Fest})
        z.append({f, {}});
    return z;
}

bool lies_zuordnungsdatei(const QString &path, const QStringList &kopf, Zuordnung &zuordnung, QString *fehler)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *fehler = QStringLiteral("Die Zuordnung %1 kann nicht gelesen werden: %2").arg(path, file.errorString());
        return false;
    }
    zuordnung = Zuordnung(kopf.size());
    int nr = 0;
    while (!file.atEnd()) {
        ++nr;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.lastIndexOf(QLatin1Char('='));
        Spalte s;
        if (eq < 0 || !aus_name(line.mid(eq + 1), s)) {
            *fehler = QStringLiteral("Zuordnung %1, Zeile %2: \"%3\" ist keine Zuordnung Überschrift=Feld.")
                          .arg(path)
                          .arg(nr)
                          .arg(line);
            return false;
        }
        const QString spalte = line.left(eq).trimmed();
        const qsizetype index = kopf.indexOf(spalte);
        if (index < 0) {
            *fehler = QStringLiteral("Zuordnung %1, Zeile %2: die Datei hat keine Spalte \"%3\".")
                          .arg(path)
                          .arg(nr)
                          .arg(spalte);
            return false;
        }
        zuordnung[index] = s;
    }
    return true;
}

QString als_text(const QStringList &kopf, const Zuordnung &zuordnung)
{
    QString out;
    for (qsizetype i = 0; i < kopf.size() && i < zuordnung.size(); ++i)
        out += kopf.at(i) + QLatin1Char('=') + name(zuordnung.at(i)) + QLatin1Char('\n');
    return out;
}

bool schreibe_zuordnungsdatei(const QString &path, const QStringList &kopf, const Zuordnung &zuordnung,
                              QString *fehler)
{
    QSaveFile file(path);
    const QByteArray text = als_text(kopf, zuordnung).toUtf8();
    // Unbuffered: a buffered write that the full disk cuts short still
    // lets QSaveFile commit the shortened file; written directly, the short
    // count shows and the file is never committed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(text) != text.size() ||
        !file.commit()) {
        if (fehler)
            *fehler = QStringLiteral("Die Zuordnung kann nicht nach %1 geschrieben werden: %2. Eine frühere Datei "
                                     "dieses Namens ist unverändert.")
                          .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

Zuordnung gemerkt(const QStringList &kopf)
{
    QSettings settings(ablage(), QSettings::IniFormat);
    const QStringList namen = settings.value(QStringLiteral("zuordnung/") + layout_schluessel(kopf)).toStringList();
    if (namen.size() != kopf.size())
        return {};
    Zuordnung z;
    for (const QString &n : namen) {
        Spalte s;
        if (!aus_name(n, s))
            return {};
        z.append(s);
    }
    return z;
}

bool merken(const QStringList &kopf, const Zuordnung &zuordnung, QString *fehler)
{
    QSettings settings(ablage(), QSettings::IniFormat);
    QStringList texte;
    for (const Spalte &s : zuordnung)
        texte.append(name(s));
    settings.setValue(QStringLiteral("zuordnung/") + layout_schluessel(kopf), texte);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    if (fehler)
        *fehler = QStringLiteral("Die Zuordnung der Spalten kann nicht gemerkt werden: %1 kann nicht geschrieben "
                                 "werden (Datenträger voll oder schreibgeschützt?).")
                      .arg(QDir::toNativeSeparators(ablage()));
    return false;
}

} // namespace import_zuordnung
