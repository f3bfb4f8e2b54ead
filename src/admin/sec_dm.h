#pragma once

#include <QObject>

// The security data module. It holds nothing yet; the user administration
// keeps its objects here.
class Tdm_sec : public QObject
{
public:
    using QObject::QObject;
};
