#include "export_dateien.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace export_dateien {

namespace {

// Unicode of the bytes 0x80 to 0x9F; 0 where the code page leaves a byte
// unused.
constexpr char16_t upper_control[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char byte_of(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (upper_control[i] != 0 && upper_control[i] == c)
            return char(0x80 + i);
    return '?';
}

void append_cp1252(QByteArray &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        out.append(byte_of(code));
    }
}

const QByteArray crlf = QByteArrayLiteral("\r\n");

} // namespace

QByteArray cp1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    append_cp1252(out, text);
    return out;
}

QString durch_cp1252(const QString &text)
{
    const QByteArray bytes = cp1252(text);
    QString back;
    back.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        back += (u >= 0x80 && u < 0xA0) ? QChar(upper_control[u - 0x80]) : QChar(u);
    }
    return back;
}

void AdressDatei::add(const ExportZeile &row)
{
    static const QString header = QStringLiteral(
        "Anrede\tName\tVorname\tAdresse\tzusatz\tPLZ\tOrt\tArt\tNummer\tEingeladen\tVersendet\tVerdankt\tGeantwortet");
    // A new group begins where the event name changes, as the rows come
    // ordered by event key.
    if (m_first || row.stimme != m_gruppe) {
        append_cp1252(m_out, row.stimme);
        m_out.append(crlf);
        append_cp1252(m_out, header);
        m_out.append(crlf);
        m_gruppe = row.stimme;
        m_first = false;
    }
    const auto field = [this](const QString &value) {
        append_cp1252(m_out, value);
        m_out.append('\t');
    };
    field(row.anrede);
    field(row.name);
    field(row.vorname);
    append_cp1252(m_out, row.str_name);
    m_out.append(' ');
    field(row.haus_nr);
    field(row.adr_zusatz);
    field(row.plz);
    field(row.ortname);
    field(row.nummer_art);
    field(row.nummer);
    field(row.eingeladen);
    field(row.versendet);
    field(row.verdankt);
    append_cp1252(m_out, row.geantwortet);
    m_out.append(crlf);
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

QByteArray adressen(const ExportListen &rows)
{
    AdressDatei datei;
    for (qsizetype i = 0; i < rows.size(); ++i)
        datei.add(rows.row(i));
    return datei.bytes();
}

QByteArray geburtstage(const GeburtstagListen &rows)
{
    QByteArray out = QByteArrayLiteral("Name\tVorname\tGeburtsdatum\tAlter\r\n");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        append_cp1252(out, rows.name.at(i));
        out.append('\t');
        append_cp1252(out, rows.vorname.at(i));
        out.append('\t');
        append_cp1252(out, rows.geburtsdatum.at(i));
        out.append('\t');
        append_cp1252(out, rows.alter.at(i));
        out.append(crlf);
    }
    return out;
}

// The writer writes into a text that is moved on as UTF-8 every few hundred
// guests: writing to a device costs a call through it for every tag, which
// made the file take twice as long as reading the rows.
XmlDatei::XmlDatei() : m_writer(&m_chunk)
{
    m_writer.setAutoFormatting(false);
    m_writer.writeStartElement(QStringLiteral("Adressdaten"));
}

void XmlDatei::moveOn()
{
    m_out.append(m_chunk.toUtf8());
    m_chunk.clear();
}

void XmlDatei::textElement(const QString &name, const QString &value)
{
    const QString text = xml_text(value);
    if (!text.contains(QLatin1Char('\r'))) {
        m_writer.writeTextElement(name, text);
        return;
    }
    // A reader turns a bare CR and CR LF into LF: the CR goes as a reference
    // to come back as it was.
    m_writer.writeStartElement(name);
    const QStringList parts = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            m_writer.writeEntityReference(QStringLiteral("#13"));
        if (!parts.at(i).isEmpty())
            m_writer.writeCharacters(parts.at(i));
    }
    m_writer.writeEndElement();
}

void XmlDatei::add(const ExportZeile &row)
{
    if (m_count == 0 || row.stimme != m_gruppe) {
        if (m_count > 0)
            m_writer.writeEndElement();
        m_writer.writeStartElement(QStringLiteral("Kategorie"));
        m_writer.writeAttribute(QStringLiteral("name"), xml_text(durch_cp1252(row.stimme)));
        m_gruppe = row.stimme;
    }
    ++m_count;
    m_writer.writeStartElement(QStringLiteral("Person"));
    m_writer.writeAttribute(QStringLiteral("nummer"), QString::number(m_count));
    textElement(QStringLiteral("anrede"), row.anrede);
    textElement(QStringLiteral("name"), row.name);
    textElement(QStringLiteral("vorname"), row.vorname);
    textElement(QStringLiteral("strasse"), row.str_name);
    textElement(QStringLiteral("nummer"), row.haus_nr);
    textElement(QStringLiteral("adreszusatz"), row.adr_zusatz);
    textElement(QStringLiteral("plz"), row.plz);
    textElement(QStringLiteral("ort"), row.ortname);
    textElement(QStringLiteral("kontaktart"), row.nummer_art);
    textElement(QStringLiteral("kontakt"), row.nummer);
    textElement(QStringLiteral("Eingeladen"), row.eingeladen);
    textElement(QStringLiteral("Einladung_versant"), row.versendet);
    textElement(QStringLiteral("Verdankt"), row.verdankt);
    textElement(QStringLiteral("Geantwortet"), row.geantwortet);
    m_writer.writeEndElement();
    if (m_chunk.size() > (1 << 18))
        moveOn();
}

QByteArray XmlDatei::finish()
{
    // Closed element by element: writeEndDocument would add a line break
    // after the root, and the file holds the elements only.
    if (m_count > 0)
        m_writer.writeEndElement();
    m_writer.writeEndElement();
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
    // Unbuffered, and every write checked: through the buffer, a disk that
    // takes only part of the data goes unnoticed by commit(), which then puts
    // the half file in place of the earlier one.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qint64 written = 0; ok && written < data.size();) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        ok = n > 0;
        written += std::max<qint64>(n, 0);
    }
    if (ok && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

} // namespace export_dateien
