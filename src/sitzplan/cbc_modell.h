#pragma once

#include <coin/Cbc_C_Interface.h>

#include <map>
#include <vector>

namespace sitzplan {

// A model for the solver, built column by column and row by row, given
// back with the object. The exact plan and the bound build theirs alike.
struct CbcModell
{
    Cbc_Model *m = Cbc_newModel();
    int spalten = 0;
    ~CbcModell() { Cbc_deleteModel(m); }
    CbcModell() = default;
    CbcModell(const CbcModell &) = delete;
    CbcModell &operator=(const CbcModell &) = delete;

    // A column from 0 to ub; its number.
    int spalte(double obj, double ub = 1, bool ganz = true)
    {
        Cbc_addCol(m, "", 0, ub, obj, ganz ? 1 : 0, 0, nullptr, nullptr);
        return spalten++;
    }
    // A column named twice in a row (a guest known through two wishes) is
    // merged into one coefficient: the solver takes each column once.
    void zeile(const std::vector<int> &cols, const std::vector<double> &coefs, char art, double rhs)
    {
        std::map<int, double> summe;
        for (size_t k = 0; k < cols.size(); ++k)
            summe[cols[k]] += coefs[k];
        std::vector<int> c;
        std::vector<double> v;
        for (const auto &[col, coef] : summe)
            if (coef != 0) {
                c.push_back(col);
                v.push_back(coef);
            }
        Cbc_addRow(m, "", int(c.size()), c.data(), v.data(), art, rhs);
    }
};

} // namespace sitzplan
