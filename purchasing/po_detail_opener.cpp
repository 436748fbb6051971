#include "purchasing/po_detail_opener.h"

#include <utility>

namespace purchasing {

namespace {
PODetailOpener& current() {
    static PODetailOpener opener;
    return opener;
}
}  // namespace

PODetailOpener setPODetailOpener(PODetailOpener opener) {
    PODetailOpener previous = std::move(current());
    current() = std::move(opener);
    return previous;
}

const PODetailOpener& poDetailOpener() {
    return current();
}

}  // namespace purchasing
