#pragma once

#include "output/report.h"

// The four report templates: every place, size, text, font and format of the
// printed guest list, label sheet, birthday list and record card.
namespace report_vorlagen {

report::Template frp_mitglieder();
report::Template frp_etiketten();
report::Template frp_geburtstag();
report::Template frp_person();

} // namespace report_vorlagen
