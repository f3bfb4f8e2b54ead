#pragma once

// The band renderer behind the printed reports: templates made of pages,
// bands and objects placed in millimetres, bound to named datasets; a
// prepared report is a list of sheets that paint on any paged device.

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QSqlQuery;

namespace bericht {

// A dataset as the templates address it: "frxDBDatasetMitglied" and so on.
// It wraps a query: open() reads the query's rows, close() drops them.
// A detail dataset names its master and the column both share; it then
// yields, per master row, its own rows with the same value there.
class Dataset
{
public:
    explicit Dataset(QString name = {}) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }

    void open(QSqlQuery &query);
    void close();
    bool isOpen() const { return m_open; }

    // Rows set directly, for tests and the benchmark.
    void setRows(QStringList columns, QList<QVariantList> rows);

    void setMaster(const QString &master, const QString &keyColumn);
    const QString &master() const { return m_master; }
    const QString &keyColumn() const { return m_key; }

    int rowCount() const { return int(m_rows.size()); }
    // NULL (or an unknown column) reads as an invalid variant.
    QVariant value(int row, const QString &column) const;
    int columnIndex(const QString &column) const; // -1 when unknown
    QVariant valueAt(int row, int column) const
    {
        return row >= 0 && row < m_rows.size() && column >= 0 ? m_rows.at(row).value(column) : QVariant();
    }

private:
    QString m_name, m_master, m_key;
    QStringList m_columns;
    QList<QVariantList> m_rows;
    bool m_open = false;
};

struct Font
{
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    QColor color = Qt::black;
};

enum class ObjectKind { Text, Rule, TickBox, Barcode, List, Bild };

// A Bild object paints itself into its box (in device pixels).
using Zeichnung = std::function<void(QPainter &painter, const QRectF &box, double pixelsPerMm)>;

// One object of a band or a page. Text holds fixed text with fields in
// brackets ("[Mitglied.NAME] [Mitglied.VORNAME]", "[Date]"); a tick box and a
// barcode hold a single field. format applies to date values.
struct Object
{
    ObjectKind kind = ObjectKind::Text;
    QRectF mm;
    QString text;
    Font font;
    QString format;
    // List: the name of the template page that is the body of each row.
    QString listPage;
    // Text: turned about the box's centre (degrees), centred in the box.
    double drehung = 0;
    bool zentriert = false;
    Zeichnung zeichnen;
};

enum class BandKind { ReportTitle, Header, MasterData, DetailData, Footer };

struct Band
{
    BandKind kind = BandKind::MasterData;
    double height = 0;
    // Data bands: their dataset. Header and footer: the dataset of the data
    // band they belong to.
    QString dataset;
    QList<Object> objects;
    // A master band with its detail rows starts on the next column or sheet
    // rather than being split, when the whole block fits on one.
    bool zusammen = false;
};

struct Page
{
    QString name;
    QMarginsF margins{10, 10, 10, 10};
    int columns = 1;
    double columnWidth = 0;
    QList<Band> bands;
    // Outside any band: printed once, on the first sheet of this page.
    QList<Object> objects;
    bool duplexShortEdge = false;
    // A body of a list on another page, never printed by itself.
    bool listBody = false;
};

struct Template
{
    QString name;
    QList<Page> pages;
    // The sheet in millimetres; wider than high is landscape.
    QSizeF blattMm{210, 297};
    const Page *page(const QString &pageName) const;
};

// What a sheet holds once laid out.
struct Item
{
    ObjectKind kind = ObjectKind::Text;
    QRectF mm; // from the sheet's top-left corner
    QString text;
    int font = 0;
    bool checked = false;
    double drehung = 0;
    bool zentriert = false;
    Zeichnung zeichnen;
};

struct Sheet
{
    std::vector<Item> items;
};

class Report
{
public:
    explicit Report(Template layout = {});

    const Template &layout() const { return m_layout; }
    void setName(const QString &name) { m_name = name; }
    const QString &name() const { return m_name; }

    // Not owned; must stay open while preparing.
    void addDataset(Dataset *dataset);
    Dataset *dataset(const QString &name) const;

    // The day "[Date]" prints; today unless set.
    void setToday(const QDate &day) { m_today = day; }

    // Finds where the sheets break, discarding an earlier run. The sheets'
    // contents are laid out again while they are painted, one at a time, so
    // that a report of a hundred thousand rows never holds all its sheets:
    // the datasets must stay open until the report is painted.
    void prepare();
    int pageCount() const { return m_pageCount; }
    // One sheet laid out (for tests: it lays out every sheet before it).
    Sheet sheet(int index) const;
    bool duplexShortEdge() const;

    // Paints sheets from..to (0-based, inclusive) on device, which must be
    // set up for the template's sheet (A4 unless it says) with no margins. progress is called after each sheet;
    // returning false stops. False when painting could not start.
    bool render(QPagedPaintDevice &device, int from, int to,
                const std::function<bool(int done, int total)> &progress = {}) const;

private:
    struct Context;
    // Lays the sheets out in order and hands each to done once complete,
    // keeping none; done returns false to stop. Without items only the
    // breaks are found.
    void layout(bool items, const std::function<bool(const Sheet &)> &done) const;
    void layoutPage(const Page &page) const;
    void startSheet() const;
    void paintSheet(QPainter &painter, const Sheet &sheet, double pixelsPerMm) const;
    void place(Sheet &sheet, const Object &object, QPointF origin, const Context &context) const;
    // An object's text split once into fixed parts and fields.
    struct Part
    {
        QString literal;
        const Dataset *dataset = nullptr;
        int column = -1;
        bool today = false;
        bool field = false;
    };
    const std::vector<Part> &parts(const Object &object) const;
    QString expand(const Object &object, const Context &context) const;
    QVariant field(const QString &reference, const Context &context) const;
    int fontIndex(const Font &font) const;

    Template m_layout;
    QString m_name;
    QList<Dataset *> m_datasets;
    QDate m_today;
    int m_pageCount = 0;
    // The state of one layout run, which painting starts anew.
    mutable QList<Font> m_fonts;
    mutable QHash<const Object *, std::vector<Part>> m_parts;
    mutable Sheet m_current;
    mutable int m_sheetCount = 0;
    mutable bool m_items = false;
    mutable bool m_stopped = false;
    mutable const std::function<bool(const Sheet &)> *m_done = nullptr;
};

// "Arial" is drawn with its metric twin Liberation Sans, which is free to embed.
QString resolvedFamily(const QString &family);
// A date value in a template format ("dd. mmmm yyyy"); empty for dates
// before 1900, which stand for "no date". Without a format: dd.MM.yyyy.
QString formatDate(const QDate &date, const QString &format);
// The eight digits of the EAN-8 code of a guest number: the number padded
// to seven digits plus the check digit. Empty for numbers that do not fit.
QString ean8Digits(qint64 number);

} // namespace bericht
