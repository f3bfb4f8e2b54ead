#pragma once

#include <QString>

#include <optional>

// Stand-in for the per-user data-protection service: a secret is sealed with
// a random key that only the current user can read (a 0600 file in the
// user's config folder), so a copied DB.ini does not reveal the password.
namespace platform {

// Marker that sets a protected value apart from a plain one.
inline constexpr char protectedMarker[] = "sodium:";

// The protected form: marker + Base64(nonce + ciphertext). Creates the key
// file (0600, in a 0700 folder) on first use; an existing one is never
// replaced. Throws std::runtime_error when the key file cannot be created or
// read, or holds no key.
QString protectSecret(const QString &plain);

// A value without the marker is a plain password and comes back unchanged.
// A protected value that cannot be opened (no key, other key, damaged text)
// gives nullopt; a damaged key file throws std::runtime_error.
std::optional<QString> unprotectSecret(const QString &stored);

bool isProtected(const QString &stored);

// Where the key lives; tests point XDG_CONFIG_HOME elsewhere.
QString keyFilePath();

} // namespace platform
