#include "report.h"

#include "data/feldregeln.h"
#include "druck_modul.h"
#include "platform/clock.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace bericht {

namespace {

constexpr double epsilon = 1e-6;
const QString datasetPrefix = QStringLiteral("frxDBDataset");

bool truthy(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return false;
    // The driver hands a bit column over as a one-character text "\x01".
    if (v.userType() == QMetaType::QString) {
        const QString text = v.toString();
        bool number = false;
        const int n = text.toInt(&number);
        if (number)
            return n != 0;
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() != 0 && c != u'0'; });
    }
    // A bit column arrives as bytes.
    if (v.userType() == QMetaType::QByteArray) {
        const QByteArray bytes = v.toByteArray();
        return std::any_of(bytes.begin(), bytes.end(), [](char c) { return c != 0 && c != '0'; });
    }
    return v.toBool();
}

} // namespace

// --- Dataset ------------------------------------------------------------------

void Dataset::open(QSqlQuery &query)
{
    m_columns.clear();
    m_rows.clear();
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        m_columns << record.fieldName(i).toLower();
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << query.value(i);
        m_rows << row;
    }
    m_open = true;
}

void Dataset::close()
{
    m_rows.clear();
    m_open = false;
}

void Dataset::setRows(QStringList columns, QList<QVariantList> rows)
{
    m_columns.clear();
    for (const QString &c : columns)
        m_columns << c.toLower();
    m_rows = std::move(rows);
    m_open = true;
}

void Dataset::setMaster(const QString &master, const QString &keyColumn)
{
    m_master = master;
    m_key = keyColumn;
}

int Dataset::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Dataset::value(int row, const QString &column) const
{
    return valueAt(row, columnIndex(column));
}

// --- Helpers ------------------------------------------------------------------

QString resolvedFamily(const QString &family)
{
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    return family;
}

QString formatDate(const QDate &date, const QString &format)
{
    if (!date.isValid() || date < QDate(1900, 1, 1))
        return {};
    if (format.isEmpty())
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    QString qt = format;
    qt.replace(QLatin1String("mmmm"), QLatin1String("MMMM"));
    qt.replace(QLatin1String("mm"), QLatin1String("MM"));
    return QLocale(QLocale::German, QLocale::Germany).toString(date, qt);
}

QString ean8Digits(qint64 number)
{
    if (number < 0 || number > 9999999)
        return {};
    const QString seven = QStringLiteral("%1").arg(number, 7, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += (seven.at(i).digitValue()) * (i % 2 == 0 ? 3 : 1);
    return seven + QString::number((10 - sum % 10) % 10);
}

const Page *Template::page(const QString &pageName) const
{
    for (const Page &p : pages)
        if (p.name == pageName)
            return &p;
    return nullptr;
}

// --- Preparing ----------------------------------------------------------------

struct Report::Context
{
    QHash<QString, int> rows; // dataset name -> current row
};

Report::Report(Template layout) : m_layout(std::move(layout)), m_name(m_layout.name) {}

void Report::addDataset(Dataset *dataset)
{
    m_datasets.removeAll(dataset);
    m_datasets << dataset;
}

Dataset *Report::dataset(const QString &name) const
{
    for (Dataset *d : m_datasets)
        if (d->name() == name)
            return d;
    return nullptr;
}

bool Report::duplexShortEdge() const
{
    for (const Page &p : m_layout.pages)
        if (p.duplexShortEdge)
            return true;
    return false;
}

int Report::fontIndex(const Font &font) const
{
    for (int i = 0; i < m_fonts.size(); ++i) {
        const Font &f = m_fonts.at(i);
        if (f.family == font.family && f.pointSize == font.pointSize && f.bold == font.bold && f.color == font.color)
            return i;
    }
    m_fonts << font;
    return int(m_fonts.size() - 1);
}

QVariant Report::field(const QString &reference, const Context &context) const
{
    const int dot = reference.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString name = datasetPrefix + reference.left(dot);
    const Dataset *d = dataset(name);
    if (!d)
        return {};
    return d->value(context.rows.value(name, 0), reference.mid(dot + 1));
}

const std::vector<Report::Part> &Report::parts(const Object &object) const
{
    auto it = m_parts.find(&object);
    if (it != m_parts.end())
        return *it;
    std::vector<Part> list;
    const QString &text = object.text;
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), i);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open);
        if (open < 0 || close < 0) {
            list.push_back(Part{text.mid(i)});
            break;
        }
        if (open > i)
            list.push_back(Part{text.mid(i, open - i)});
        const QString reference = text.mid(open + 1, close - open - 1);
        Part part;
        part.field = true;
        if (reference == QLatin1String("Date")) {
            part.today = true;
        } else {
            const int dot = reference.indexOf(QLatin1Char('.'));
            part.dataset = dot < 0 ? nullptr : dataset(datasetPrefix + reference.left(dot));
            part.column = part.dataset ? part.dataset->columnIndex(reference.mid(dot + 1)) : -1;
        }
        list.push_back(std::move(part));
        i = close + 1;
    }
    return *m_parts.insert(&object, std::move(list));
}

QString Report::expand(const Object &object, const Context &context) const
{
    QString out;
    for (const Part &part : parts(object)) {
        if (!part.field) {
            out += part.literal;
            continue;
        }
        QVariant v;
        if (part.today)
            v = m_today.isValid() ? m_today : gw_clock::today();
        else if (part.dataset)
            v = part.dataset->valueAt(context.rows.value(part.dataset->name(), 0), part.column);
        if (v.userType() == QMetaType::QDateTime)
            v = v.toDateTime().date();
        if (v.userType() == QMetaType::QDate)
            out += formatDate(v.toDate(), object.format);
        else if (v.isValid() && !v.isNull())
            out += v.toString();
    }
    return out;
}

void Report::place(Sheet &sheet, const Object &object, QPointF origin, const Context &context) const
{
    Item item;
    item.kind = object.kind;
    item.mm = object.mm.translated(origin);
    switch (object.kind) {
    case ObjectKind::Text:
        item.text = expand(object, context);
        if (item.text.isEmpty())
            return;
        item.font = fontIndex(object.font);
        item.drehung = object.drehung;
        item.zentriert = object.zentriert;
        break;
    case ObjectKind::Bild:
        if (!object.zeichnen)
            return;
        item.zeichnen = object.zeichnen;
        break;
    case ObjectKind::Rule:
        break;
    case ObjectKind::TickBox:
        item.checked = truthy(field(object.text, context));
        break;
    case ObjectKind::Barcode: {
        const QVariant v = field(object.text, context);
        if (!v.isValid() || v.isNull())
            return;
        item.text = ean8Digits(v.toLongLong());
        if (item.text.isEmpty())
            return;
        item.font = fontIndex(object.font);
        break;
    }
    case ObjectKind::List: {
        const Page *body = m_layout.page(object.listPage);
        if (!body || body->bands.isEmpty())
            return;
        const Band &band = body->bands.constFirst();
        const Dataset *rows = dataset(band.dataset);
        const int count = rows ? rows->rowCount() : 0;
        const int capacity = int(std::floor(object.mm.height() / band.height + epsilon));
        // Nothing may vanish unnoticed: when the rows do not fit, the last
        // line that does says how many are left out.
        const int shown = count <= capacity ? count : std::max(0, capacity - 1);
        Context inner = context;
        for (int r = 0; r < shown; ++r) {
            inner.rows.insert(band.dataset, r);
            for (const Object &o : band.objects)
                place(sheet, o, item.mm.topLeft() + QPointF(0, r * band.height), inner);
        }
        if (shown < count) {
            Item more;
            more.kind = ObjectKind::Text;
            more.mm = QRectF(item.mm.left(), item.mm.top() + shown * band.height, item.mm.width(), band.height);
            more.text = QStringLiteral("… und %1 weitere").arg(count - shown);
            more.font = fontIndex(Font{});
            sheet.items.push_back(std::move(more));
        }
        return;
    }
    }
    sheet.items.push_back(std::move(item));
}

void Report::startSheet() const
{
    if (m_sheetCount > 0 && !m_stopped)
        m_stopped = !(*m_done)(m_current);
    m_current.items.clear();
    ++m_sheetCount;
}

void Report::layoutPage(const Page &page) const
{
    const double top = page.margins.top();
    const double bottom = m_layout.blattMm.height() - page.margins.bottom();
    const double left = page.margins.left();
    const int firstSheet = m_sheetCount;
    Context context;
    int column = 0;
    double y = top;
    bool started = false;

    const auto newSheet = [&] {
        startSheet();
        if (m_items && m_sheetCount - 1 == firstSheet)
            for (const Object &o : page.objects)
                place(m_current, o, QPointF(left, top), context);
        column = 0;
        y = top;
        started = true;
    };
    const auto putBand = [&](const Band *band) {
        if (!band)
            return;
        if (!started)
            newSheet();
        if (y + band->height > bottom + epsilon) {
            if (column + 1 < page.columns) {
                ++column;
                y = top;
            } else {
                newSheet();
            }
        }
        const QPointF origin(left + column * page.columnWidth, y);
        if (m_items)
            for (const Object &o : band->objects)
                place(m_current, o, origin, context);
        y += band->height;
    };
    const auto find = [&page](BandKind kind, const QString &dataset) -> const Band * {
        for (const Band &b : page.bands)
            if (b.kind == kind && b.dataset == dataset)
                return &b;
        return nullptr;
    };

    if (page.bands.isEmpty()) {
        newSheet();
        return;
    }
    for (const Band &b : page.bands)
        if (b.kind == BandKind::ReportTitle)
            putBand(&b);

    for (const Band &master : page.bands) {
        if (master.kind != BandKind::MasterData)
            continue;
        const Dataset *rows = dataset(master.dataset);
        if (!rows)
            continue;
        const Band *detail = nullptr;
        const Dataset *detailRows = nullptr;
        for (const Band &b : page.bands) {
            const Dataset *d = b.kind == BandKind::DetailData ? dataset(b.dataset) : nullptr;
            if (d && d->master() == master.dataset) {
                detail = &b;
                detailRows = d;
            }
        }
        // The detail rows of each master key, each list in the detail's own order.
        QHash<QString, QList<int>> byKey;
        if (detailRows)
            for (int r = 0; r < detailRows->rowCount(); ++r)
                byKey[detailRows->value(r, detailRows->keyColumn()).toString()] << r;

        bool headed = false;
        for (int r = 0; r < rows->rowCount() && !m_stopped; ++r) {
            context.rows.insert(master.dataset, r);
            QList<int> details;
            if (detail) {
                details = byKey.value(rows->value(r, detailRows->keyColumn()).toString());
                if (details.isEmpty())
                    continue;
            }
            if (!headed) {
                putBand(find(BandKind::Header, master.dataset));
                headed = true;
            }
            if (master.zusammen && detail && started) {
                const auto hoehe = [](const Band *b) { return b ? b->height : 0.0; };
                const double block = master.height + hoehe(find(BandKind::Header, detail->dataset)) +
                                     double(details.size()) * detail->height +
                                     hoehe(find(BandKind::Footer, detail->dataset));
                if (y + block > bottom + epsilon && block <= bottom - top + epsilon) {
                    if (column + 1 < page.columns) {
                        ++column;
                        y = top;
                    } else {
                        newSheet();
                    }
                }
            }
            putBand(&master);
            if (detail) {
                putBand(find(BandKind::Header, detail->dataset));
                for (int d : details) {
                    if (m_stopped)
                        return;
                    context.rows.insert(detail->dataset, d);
                    putBand(detail);
                }
                putBand(find(BandKind::Footer, detail->dataset));
            }
        }
        if (headed)
            putBand(find(BandKind::Footer, master.dataset));
    }
    if (!started && (!page.objects.isEmpty() || find(BandKind::ReportTitle, QString()) != nullptr))
        newSheet();
}

void Report::layout(bool items, const std::function<bool(const Sheet &)> &done) const
{
    m_parts.clear();
    m_fonts.clear();
    fontIndex(Font{});
    m_current.items.clear();
    m_sheetCount = 0;
    m_items = items;
    m_stopped = false;
    m_done = &done;
    for (const Page &page : m_layout.pages)
        if (!page.listBody && !m_stopped)
            layoutPage(page);
    if (m_sheetCount > 0 && !m_stopped)
        done(m_current);
    m_current.items.clear();
    m_current.items.shrink_to_fit();
    m_done = nullptr;
}

void Report::prepare()
{
    int count = 0;
    layout(false, [&count](const Sheet &) {
        ++count;
        return true;
    });
    m_pageCount = count;
}

Sheet Report::sheet(int index) const
{
    Sheet found;
    int at = 0;
    layout(true, [&](const Sheet &sheet) {
        if (at++ < index)
            return true;
        found = sheet;
        return false;
    });
    return found;
}

// --- Painting -----------------------------------------------------------------

namespace {

struct PaintFont
{
    QFont font;
    QColor color;
    double ascent = 0;
    double widest = 0; // the widest glyph's advance
    std::unique_ptr<QFontMetricsF> metrics;
};

// True when text surely fits width without measuring it: short Latin text
// whose every character is no wider than the font's widest glyph (other
// scripts may come from a wider fallback font). Measuring shapes the text,
// which cost as much as drawing it.
bool surelyFits(const QString &text, const PaintFont &font, double width)
{
    if (text.size() * font.widest > width)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x250; });
}

void drawBarcode(QPainter &painter, const Item &item, const PaintFont &digits, double ppm)
{
    const QList<QPointF> bars = druck_modul::funktionen().ean8_balken(item.text.left(7).toLatin1());
    if (bars.isEmpty())
        return;
    double module = 1e9, minX = 1e9;
    for (const QPointF &bar : bars) {
        module = std::min(module, bar.y());
        minX = std::min(minX, bar.x());
    }
    // A module of 0.25 mm keeps the 67 modules near the 18 mm the card
    // leaves for the code and scans from a 300 dpi rendering.
    const double scale = 0.25 / module;
    const double barHeight = item.mm.height() - 4;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    double right = 0;
    for (const QPointF &bar : bars) {
        const double x = item.mm.left() + (bar.x() - minX) * scale;
        const double w = bar.y() * scale;
        right = std::max(right, x + w);
        painter.drawRect(QRectF(x * ppm, item.mm.top() * ppm, w * ppm, barHeight * ppm));
    }
    painter.setFont(digits.font);
    painter.setPen(Qt::black);
    const double width = digits.metrics->horizontalAdvance(item.text);
    const double centre = (item.mm.left() + right) / 2 * ppm;
    painter.drawText(QPointF(centre - width / 2, (item.mm.top() + barHeight + 0.5) * ppm + digits.ascent), item.text);
    painter.restore();
}

void drawText(QPainter &painter, const Item &shown, const PaintFont &font, double ppm, int &current)
{
    // A name with a mark that turns the text around ("\u202Eexe.live" shown
    // as "evil.exe") is drawn in its stored order.
    const QString ohne = feldregeln::sichtbar(shown.text);
    const bool mit_richtung = ohne.size() != shown.text.size();
    Item sichtbar_item;
    if (mit_richtung) {
        sichtbar_item = shown;
        sichtbar_item.text = ohne;
    }
    const Item &item = mit_richtung ? sichtbar_item : shown;
    static const QString gekuerzt = QStringLiteral("… (gekürzt)");
    const QRectF box(item.mm.left() * ppm, item.mm.top() * ppm, item.mm.width() * ppm, item.mm.height() * ppm);
    // Font and colour change the page's drawing state only when they differ.
    if (current != item.font) {
        painter.setFont(font.font);
        painter.setPen(font.color);
        current = item.font;
    }
    // Most fields are one line that fits: drawn directly, without a layout.
    if (!item.text.contains(QLatin1Char('\n')) &&
        (surelyFits(item.text, font, box.width()) || font.metrics->horizontalAdvance(item.text) <= box.width())) {
        if (font.metrics->height() <= box.height() + 0.5 * ppm)
            painter.drawText(QPointF(box.left(), box.top() + font.ascent), item.text);
        return;
    }
    QString text = item.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font.font, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool wide = false;
    bool cut = false;
    // Lines that would reach past the box's bottom are cut off whole.
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        if (y + line.height() > box.height() + 0.5 * ppm) {
            // Parked below the box: the painting loop leaves it out.
            line.setPosition(QPointF(0, box.height() + ppm));
            cut = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        wide = wide || line.naturalTextWidth() > box.width();
        y += line.height();
    }
    layout.endLayout();
    // A box of several lines that cannot hold its text (the remarks on the
    // card) ends with a line saying so, in place of its last line: nothing
    // is cut without a sign. A one-line field keeps what fits.
    int visible = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        if (layout.lineAt(i).y() + layout.lineAt(i).height() <= box.height() + 0.5 * ppm)
            ++visible;
    const bool mark = cut && visible >= 2;
    painter.save();
    if (wide)
        painter.setClipRect(box);
    int drawn = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (line.y() + line.height() > box.height() + 0.5 * ppm)
            continue;
        if (mark && ++drawn == visible) {
            painter.drawText(QPointF(box.left(), box.top() + line.y() + font.ascent), gekuerzt);
            break;
        }
        if (line.textLength() > 0)
            line.draw(&painter, box.topLeft());
    }
    painter.restore();
}

} // namespace

void Report::paintSheet(QPainter &painter, const Sheet &sheet, double ppm) const
{
    std::vector<PaintFont> fonts(m_fonts.size());
    for (int i = 0; i < m_fonts.size(); ++i) {
        const Font &f = m_fonts.at(i);
        QFont font(resolvedFamily(f.family));
        font.setPointSizeF(f.pointSize);
        font.setBold(f.bold);
        font.setKerning(false);
        fonts[i].font = font;
        fonts[i].color = f.color;
        fonts[i].metrics = std::make_unique<QFontMetricsF>(font, painter.device());
        fonts[i].ascent = fonts[i].metrics->ascent();
        fonts[i].widest = fonts[i].metrics->maxWidth();
    }
    QPen rule(Qt::black);
    rule.setWidthF(0.2 * ppm);
    int current = -1;
    for (const Item &item : sheet.items) {
        if (item.kind != ObjectKind::Text)
            current = -1;
        switch (item.kind) {
        case ObjectKind::Text:
            if (item.drehung == 0 && !item.zentriert) {
                drawText(painter, item, fonts.at(item.font), ppm, current);
                break;
            }
            {
                // Drawn about the box's centre; the box is moved there.
                const PaintFont &font = fonts.at(item.font);
                Item mitte = item;
                const double breite = std::min(item.mm.width(), font.metrics->horizontalAdvance(item.text) / ppm);
                mitte.mm = QRectF(-breite / 2, -item.mm.height() / 2, breite + 0.01, item.mm.height());
                painter.save();
                painter.translate(item.mm.center() * ppm);
                painter.rotate(item.drehung);
                current = -1;
                drawText(painter, mitte, font, ppm, current);
                painter.restore();
                current = -1;
            }
            break;
        case ObjectKind::Bild:
            painter.save();
            item.zeichnen(painter,
                          QRectF(item.mm.left() * ppm, item.mm.top() * ppm, item.mm.width() * ppm,
                                 item.mm.height() * ppm),
                          ppm);
            painter.restore();
            current = -1;
            break;
        case ObjectKind::Rule:
            painter.setPen(rule);
            painter.drawLine(QPointF(item.mm.left() * ppm, item.mm.top() * ppm),
                             QPointF(item.mm.right() * ppm, item.mm.top() * ppm));
            break;
        case ObjectKind::TickBox: {
            const double side = std::min(item.mm.width(), item.mm.height()) * ppm;
            const QRectF box(item.mm.left() * ppm, item.mm.top() * ppm, side, side);
            painter.setPen(rule);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
            if (item.checked) {
                QPen tick(Qt::black);
                tick.setWidthF(0.4 * ppm);
                painter.setPen(tick);
                const QPointF p[] = {box.topLeft() + QPointF(side * 0.2, side * 0.55),
                                     box.topLeft() + QPointF(side * 0.42, side * 0.78),
                                     box.topLeft() + QPointF(side * 0.82, side * 0.22)};
                painter.drawPolyline(p, 3);
            }
            break;
        }
        case ObjectKind::Barcode:
            drawBarcode(painter, item, fonts.at(item.font), ppm);
            break;
        case ObjectKind::List:
            break;
        }
    }
}

bool Report::render(QPagedPaintDevice &device, int from, int to,
                    const std::function<bool(int done, int total)> &progress) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double ppm = device.logicalDpiX() / 25.4;
    from = std::max(0, from);
    to = std::min(to, pageCount() - 1);
    int index = 0;
    // Each sheet is laid out again, painted and forgotten before the next.
    layout(true, [&](const Sheet &sheet) {
        const int i = index++;
        if (i < from)
            return true;
        if (i > to)
            return false;
        if (i > from)
            device.newPage();
        paintSheet(painter, sheet, ppm);
        const bool go = !progress || progress(i - from + 1, to - from + 1);
        return go && i < to;
    });
    painter.end();
    return true;
}

} // namespace bericht
