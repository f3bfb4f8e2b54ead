#pragma once

#include <QString>

#include <memory>

#include <stdexcept>

// Stand-in for the current user's registry hive: keys are paths such as
// "Software/Quenbrik/sitzreigen/gastwerk", values are named integers.
// Backed by QSettings in its native format (the registry itself on Windows,
// an INI file under $XDG_CONFIG_HOME/Quenbrik on Linux).
namespace platform {

class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Registry
{
public:
    Registry();
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    bool keyExists(const QString &key) const;
    // Creates the key without values; a no-op when it exists.
    void createKey(const QString &key);
    bool hasValue(const QString &key, const QString &name) const;
    // Throws RegistryError when the value is missing or not an integer.
    int readInteger(const QString &key, const QString &name) const;
    void writeInteger(const QString &key, const QString &name, int value);
    void deleteKey(const QString &key);
    void sync();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
