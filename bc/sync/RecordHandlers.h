#pragma once
// The $batch reply handlers of every record type, as one table that the caller of a run hands to
// the engine (BatchEngine::CutRequestsAndSend).

#include "BatchDispatch.h"

// Every record type's reply handler, and the purges of the salutations, price-list lines and
// quotes.
BatchHandlers RecordHandlers();
