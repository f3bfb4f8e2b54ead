#pragma once

#include "output/report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The guest overview as a printed list: its title, the head counts of the
// chosen event, a heading line, one row per guest and the total.
class UebersichtBericht
{
public:
    struct Inhalt
    {
        QString titel;
        QStringList zahlen;  // "Zugesagt: 40", … as the command line prints them
        QStringList spalten; // the headings, at most eight
        QList<QStringList> zeilen;
        QString summe;
    };

    explicit UebersichtBericht(const Inhalt &inhalt);
    bericht::Report &report() { return *m_report; }

private:
    bericht::Dataset m_daten;
    std::unique_ptr<bericht::Report> m_report;
};
