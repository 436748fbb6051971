#pragma once
// Hands the knowledge base to the windows that wait for it: the Solutions and View buttons of the
// work-order window, and the solution entries of Define Tables.

namespace helpdesk {

void registerSolutions();

}  // namespace helpdesk
