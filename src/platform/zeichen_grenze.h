#pragma once

class QLineEdit;

namespace zeichen_grenze {

// Lets edit take at most laenge characters as the server counts them in a
// utf8mb4 column. A plain length counts UTF-16 units: it takes half as many
// emoji as the column holds and cuts a character of two units in half, which
// the server stores as '?'. Text typed or pasted beyond the limit is cut
// where it went in, the rest stays, as with a plain length.
void setzen(QLineEdit *edit, int laenge);

} // namespace zeichen_grenze
