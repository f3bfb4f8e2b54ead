#include "zeichen_grenze.h"

#include "data/feldregeln.h"

#include <QLineEdit>
#include <QValidator>

namespace zeichen_grenze {
namespace {

class Grenze : public QValidator
{
public:
    Grenze(int laenge, QObject *parent) : QValidator(parent), m_laenge(laenge) {}

    State validate(QString &input, int &pos) const override
    {
        if (feldregeln::zeichen(input) <= m_laenge)
            return Acceptable;
        // What went in last lies before the cursor: that is cut, the text
        // after the cursor was there before and fitted.
        const QString danach = input.mid(pos);
        const qsizetype platz = m_laenge - feldregeln::zeichen(danach);
        if (platz < 0) {
            input = feldregeln::gekuerzt(input, m_laenge);
            pos = int(input.size());
            return Acceptable;
        }
        const QString davor = feldregeln::gekuerzt(input.left(pos), platz);
        input = davor + danach;
        pos = int(davor.size());
        return Acceptable;
    }

private:
    int m_laenge;
};

} // namespace

void setzen(QLineEdit *edit, int laenge)
{
    // Room for laenge characters of two units each; the validator counts.
    edit->setMaxLength(2 * laenge);
    edit->setValidator(new Grenze(laenge, edit));
}

} // namespace zeichen_grenze
