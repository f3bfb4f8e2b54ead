#include "export_dateien.h"

#include "adress_format.h"
#include "data/feldregeln.h"

#include <QFileInfo>
#include <QSaveFile>

namespace export_dateien {

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// Large enough that a write costs little against building the bytes, small
// enough that memory stays flat however many rows come.
constexpr qsizetype piece = 256 * 1024;

// Hands out to ausgabe and empties it; remembers a refusal in failed.
void pass(QByteArray &out, const Ausgabe &ausgabe, bool &failed)
{
    if (!failed && !out.isEmpty())
        failed = !ausgabe(out);
    out.clear();
}

} // namespace

QByteArray cp1252(QStringView text)
{
    return adress_format::cp1252(text);
}

QString durch_cp1252(const QString &text)
{
    return adress_format::aus_cp1252(adress_format::cp1252(text));
}

namespace {

// One cell of a tab file in the chosen code; false when Windows-1252 could
// not hold all of it.
bool append_zelle(QByteArray &out, const QString &value, Kodierung kodierung)
{
    const QString text = adress_format::zelle(value);
    if (kodierung == Kodierung::Utf8) {
        out.append(text.toUtf8());
        return true;
    }
    adress_format::append_cp1252(out, text);
    return adress_format::in_cp1252(text);
}

const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

void AdressDatei::add(const ExportZeile &row)
{
    // A new group begins where the event name changes, as the rows come
    // ordered by event key.
    if (m_first || row.stimme != m_gruppe) {
        if (m_first && m_kodierung == Kodierung::Utf8)
            m_out.append(bom);
        append_zelle(m_out, row.stimme, m_kodierung);
        m_out.append(crlf);
        m_out.append(adress_format::kopf.toLatin1());
        m_out.append(crlf);
        m_gruppe = row.stimme;
        m_first = false;
    }
    bool ganz = true;
    const auto field = [this, &ganz](const QString &value) {
        ganz = append_zelle(m_out, value, m_kodierung) && ganz;
        m_out.append('\t');
    };
    field(row.anrede);
    field(row.name);
    field(row.vorname);
    field(row.str_name + QLatin1Char(' ') + row.haus_nr);
    field(row.adr_zusatz);
    field(row.plz);
    field(row.ortname);
    field(row.nummer_art);
    field(row.nummer);
    field(row.eingeladen);
    field(row.versendet);
    field(row.verdankt);
    ganz = append_zelle(m_out, row.geantwortet, m_kodierung) && ganz;
    m_out.append(crlf);
    if (!ganz)
        m_verlust.melde(row.vorname, row.name);
    if (m_ausgabe && m_out.size() >= piece)
        pass(m_out, m_ausgabe, m_failed);
}

void Verlust::melde(const QString &vorname, const QString &name)
{
    // Named in a message box: stored direction marks and control characters
    // would turn the names around there.
    const QString gast =
        feldregeln::einzeilig(QString(vorname.trimmed() + QLatin1Char(' ') + name.trimmed())).trimmed();
    if (!m_gesehen.contains(gast)) {
        m_gesehen.insert(gast);
        m_gaeste.append(gast);
    }
}

QString Verlust::warnung() const
{
    if (m_gaeste.isEmpty())
        return {};
    constexpr qsizetype genannt = 20;
    QString namen = m_gaeste.mid(0, genannt).join(QStringLiteral(", "));
    if (m_gaeste.size() > genannt)
        namen += QStringLiteral(" und %1 weitere").arg(m_gaeste.size() - genannt);
    return QStringLiteral("Windows-1252 kann nicht alle Zeichen dieser Gäste darstellen, in der Datei stehen "
                          "dafür Fragezeichen: %1. Mit der Kodierung UTF-8 bleiben alle Zeichen erhalten.")
        .arg(namen);
}

bool AdressDatei::flush()
{
    if (m_ausgabe)
        pass(m_out, m_ausgabe, m_failed);
    return !m_failed;
}

namespace {

bool isXmlChar(char16_t u)
{
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD);
}

} // namespace

QString xml_text(const QString &text)
{
    // Almost every value holds only allowed characters: it goes unchanged.
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isSurrogate(u) || !isXmlChar(u))
            break;
    }
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else {
            out += !c.isSurrogate() && isXmlChar(c.unicode()) ? c : QLatin1Char('?');
        }
    }
    return out;
}

QByteArray adressen(const ExportListen &rows, Kodierung kodierung)
{
    AdressDatei datei({}, kodierung);
    for (qsizetype i = 0; i < rows.size(); ++i)
        datei.add(rows.row(i));
    return datei.bytes();
}

QByteArray geburtstage(const GeburtstagListen &rows, Kodierung kodierung, Verlust *verlust)
{
    QByteArray out = kodierung == Kodierung::Utf8 ? bom : QByteArray();
    out.append("Name\tVorname\tGeburtsdatum\tAlter\r\n");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        bool ganz = append_zelle(out, rows.name.at(i), kodierung);
        out.append('\t');
        ganz = append_zelle(out, rows.vorname.at(i), kodierung) && ganz;
        out.append('\t');
        append_zelle(out, rows.geburtsdatum.at(i), kodierung);
        out.append('\t');
        append_zelle(out, rows.alter.at(i), kodierung);
        out.append(crlf);
        if (!ganz && verlust)
            verlust->melde(rows.vorname.at(i), rows.name.at(i));
    }
    return out;
}

namespace {

// Escapes as Qt's XML stream writer did when it wrote these files, so that
// the bytes stay as they were: the markup characters and the quote always,
// tab and LF in attribute values, CR everywhere (a reader turns a bare CR and
// CR LF into LF; as a reference it comes back as it was). text holds only
// characters XML allows (xml_text).
void appendEscaped(QString &out, QStringView text, bool attribute)
{
    qsizetype mark = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView replacement;
        switch (text[i].unicode()) {
        case u'<':
            replacement = QLatin1StringView("&lt;");
            break;
        case u'>':
            replacement = QLatin1StringView("&gt;");
            break;
        case u'&':
            replacement = QLatin1StringView("&amp;");
            break;
        case u'"':
            replacement = QLatin1StringView("&quot;");
            break;
        case u'\r':
            replacement = QLatin1StringView("&#13;");
            break;
        case u'\t':
            if (attribute)
                replacement = QLatin1StringView("&#9;");
            break;
        case u'\n':
            if (attribute)
                replacement = QLatin1StringView("&#10;");
            break;
        default:
            break;
        }
        if (replacement.isEmpty())
            continue;
        out.append(text.sliced(mark, i - mark));
        out.append(replacement);
        mark = i + 1;
    }
    out.append(text.sliced(mark));
}

} // namespace

// The elements are written by hand into a text that is moved on as UTF-8
// every few hundred kilobytes: Qt's stream writer cost as much again as
// reading the rows, a device under it a call for every tag.
XmlDatei::XmlDatei(Ausgabe ausgabe) : m_ausgabe(std::move(ausgabe))
{
    m_chunk.reserve(piece + piece / 8);
}

void XmlDatei::moveOn()
{
    m_out.append(m_chunk.toUtf8());
    m_chunk.clear();
    if (m_ausgabe)
        pass(m_out, m_ausgabe, m_failed);
}

void XmlDatei::textElement(QLatin1StringView name, const QString &value)
{
    m_chunk += u'<';
    m_chunk += name;
    m_chunk += u'>';
    appendEscaped(m_chunk, xml_text(value), false);
    m_chunk += QLatin1StringView("</");
    m_chunk += name;
    m_chunk += u'>';
}

void XmlDatei::add(const ExportZeile &row)
{
    if (m_count == 0 || row.stimme != m_gruppe) {
        m_chunk += m_count == 0 ? QLatin1StringView("<Adressdaten>") : QLatin1StringView("</Kategorie>");
        m_chunk += QLatin1StringView("<Kategorie name=\"");
        appendEscaped(m_chunk, xml_text(durch_cp1252(row.stimme)), true);
        m_chunk += QLatin1StringView("\">");
        m_gruppe = row.stimme;
    }
    ++m_count;
    m_chunk += QLatin1StringView("<Person nummer=\"");
    m_chunk += QString::number(m_count);
    m_chunk += QLatin1StringView("\">");
    textElement(QLatin1StringView("anrede"), row.anrede);
    textElement(QLatin1StringView("name"), row.name);
    textElement(QLatin1StringView("vorname"), row.vorname);
    textElement(QLatin1StringView("strasse"), row.str_name);
    textElement(QLatin1StringView("nummer"), row.haus_nr);
    textElement(QLatin1StringView("adreszusatz"), row.adr_zusatz);
    textElement(QLatin1StringView("plz"), row.plz);
    textElement(QLatin1StringView("ort"), row.ortname);
    textElement(QLatin1StringView("kontaktart"), row.nummer_art);
    textElement(QLatin1StringView("kontakt"), row.nummer);
    textElement(QLatin1StringView("Eingeladen"), row.eingeladen);
    textElement(QLatin1StringView("Einladung_versant"), row.versendet);
    textElement(QLatin1StringView("Verdankt"), row.verdankt);
    textElement(QLatin1StringView("Geantwortet"), row.geantwortet);
    m_chunk += QLatin1StringView("</Person>");
    if (m_chunk.size() > piece)
        moveOn();
}

QByteArray XmlDatei::finish()
{
    // No declaration, no line break after the root: the file holds the
    // elements only.
    m_chunk += m_count == 0 ? QLatin1StringView("<Adressdaten/>") : QLatin1StringView("</Kategorie></Adressdaten>");
    moveOn();
    return m_out;
}

QByteArray xml(const ExportListen &rows)
{
    XmlDatei datei;
    for (qsizetype i = 0; i < rows.size(); ++i)
        datei.add(rows.row(i));
    return datei.finish();
}

namespace {

bool has_own_point(const QString &path)
{
    return QFileInfo(path).fileName().contains(QLatin1Char('.'));
}

} // namespace

QString mit_endung(const QString &path, int filterIndex)
{
    if (has_own_point(path))
        return path;
    switch (filterIndex) {
    case 1:
        return path + QStringLiteral(".tab");
    case 2:
        return path + QStringLiteral(".txt");
    default:
        return path + QStringLiteral(".csv");
    }
}

QString mit_xml_endung(const QString &path)
{
    return has_own_point(path) ? path : path + QStringLiteral(".xml");
}

bool speichern(const QString &path, const QByteArray &data, QString *error)
{
    Zieldatei file(path);
    file.write(data);
    if (file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool speichern(const QString &path, QIODevice &source, QString *error)
{
    Zieldatei file(path);
    bool read = source.seek(0);
    QByteArray buffer(piece, Qt::Uninitialized);
    while (read && file.ok()) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        read = n >= 0;
        if (n <= 0)
            break;
        file.write(QByteArrayView(buffer.constData(), n));
    }
    if (read && file.commit())
        return true;
    if (error)
        *error = read ? file.errorString() : source.errorString();
    return false;
}

Zieldatei::Zieldatei(const QString &path) : m_file(path)
{
    // Unbuffered, and every write checked: through the buffer, a disk that
    // takes only part of the data goes unnoticed by commit(), which then puts
    // the half file in place of the earlier one.
    m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool Zieldatei::write(QByteArrayView data)
{
    for (qint64 written = 0; m_ok && written < data.size();) {
        const qint64 n = m_file.write(data.data() + written, data.size() - written);
        m_ok = n > 0;
        written += std::max<qint64>(n, 0);
    }
    return m_ok;
}

bool Zieldatei::commit()
{
    if (m_ok && m_file.commit())
        return true;
    // The reason stays readable; the temporary file goes.
    m_error = m_file.errorString();
    m_file.cancelWriting();
    m_ok = false;
    return false;
}

} // namespace export_dateien
