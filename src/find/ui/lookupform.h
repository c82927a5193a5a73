// The entry form as a lookup mask: which of its boxes are filled, and what
// one press of "查    呀" does with them.
#pragma once

#include <functional>

#include "find/lookup.h"

namespace hsb {

struct AppContext;
class LoanEntryWindow;

// The filled boxes of the form: a text box when it is not empty, the
// five- and four-level lists when an item is selected, the customer-nature
// list when the selected text is not empty.
LookupInput lookupInputOf(const LoanEntryWindow &form);

// One press of "查    呀" over the current store (the records of a shown
// list when the search is within its results). A box holding no date or number shows its
// message and the form stays open; within a list a filled remark or
// guarantee box is emptied and the form stays open. Otherwise the form
// closes and `show` gets the list to build (nothing when no box was
// filled: an empty list).
void runLookup(AppContext &ctx, LoanEntryWindow &form,
               const std::function<void(const std::optional<ListQuery> &)> &show);

}  // namespace hsb
