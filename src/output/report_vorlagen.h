#pragma once

#include "output/report.h"

// The four report templates: every place, size, text, font and format of the
// printed guest list, label sheet, birthday list and record card.
namespace report_vorlagen {

bericht::Template frp_mitglieder();
bericht::Template frp_etiketten();
bericht::Template frp_geburtstag();
bericht::Template frp_person();

} // namespace report_vorlagen
