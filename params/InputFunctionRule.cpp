/*
 * Computes the function buttons of the six inputs: input 6 is left alone below model 3, and a
 * function 1..10 chosen on inputs 1..5 is disabled elsewhere.
 */
#include "params/InputFunctionRule.h"

TInputFunctionRule::TButtons TInputFunctionRule::atualizar(const TSelection& selected, int modelCode)
{
    TButtons b{};
    for (int n = 0; n < 6; ++n)
        b[n].fill(n < 5 || modelCode >= 3 ? TButtonState::enable : TButtonState::leave);
    for (int k = 0; k < 5; ++k) {
        const int f = selected[k];
        if (f < 1 || f > 10)
            continue;
        for (int n = 0; n < 6; ++n)
            if (n != k)
                b[n][f] = TButtonState::disable;
    }
    return b;
}
