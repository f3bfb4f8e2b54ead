#pragma once

#include <QList>
#include <QString>

// The keys a selection names, as the text the list statements paste after
// "in": "(1, 3, 4)". Built only from integers, so nothing typed or read as
// text can reach a statement through it. No key at all stands for key 1,
// "(1)": with nothing ticked the first row is the whole choice.
class IdListe
{
public:
    IdListe() = default;
    explicit IdListe(QList<int> keys) : m_keys(std::move(keys)) {}

    // "1,3" or "1, 3" as typed on a command line; nullopt-like: ok is false
    // for anything but whole numbers separated by commas.
    static IdListe parse(const QString &text, bool *ok);

    const QList<int> &keys() const { return m_keys; }
    QString text() const;

    friend bool operator==(const IdListe &, const IdListe &) = default;

private:
    QList<int> m_keys;
};
