#pragma once
// One function per auxiliary input: a function chosen on one of inputs 1..5
// cannot be chosen on any other input. A function chosen on input 6 locks
// nothing elsewhere, and disabling never clears a selection.
#include <array>

enum class TButtonState { enable, disable, leave };

class TInputFunctionRule {
public:
    // Selected function value (0..10, or -1 for none) of inputs 1..6.
    using TSelection = std::array<int, 6>;
    // State of the button of function value v on input n: [n - 1][v].
    using TButtons = std::array<std::array<TButtonState, 11>, 6>;

    static TButtons atualizar(const TSelection& selected, int modelCode);
};
