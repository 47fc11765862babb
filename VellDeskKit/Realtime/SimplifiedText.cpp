#include "Realtime/SimplifiedText.h"

namespace vell {

bool equalWhenSimplified(QStringView a, QStringView b)
{
    // Both texts as their runs of non-space characters, run by run: a
    // simplified text is its runs joined by single spaces.
    qsizetype i = 0;
    qsizetype j = 0;
    while (true) {
        while (i < a.size() && a[i].isSpace())
            ++i;
        while (j < b.size() && b[j].isSpace())
            ++j;
        const bool aEnded = i == a.size();
        const bool bEnded = j == b.size();
        if (aEnded || bEnded)
            return aEnded && bEnded;
        // One run of each: the same characters, ending together.
        while (true) {
            const bool aRunEnded = i == a.size() || a[i].isSpace();
            const bool bRunEnded = j == b.size() || b[j].isSpace();
            if (aRunEnded || bRunEnded) {
                if (aRunEnded != bRunEnded)
                    return false;
                break;
            }
            if (a[i] != b[j])
                return false;
            ++i;
            ++j;
        }
    }
}

} // namespace vell
