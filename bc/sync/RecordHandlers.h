#pragma once
// The $batch reply handlers of every record type, as one table that the caller of a run hands to
// the engine (BatchEngine::CutRequestsAndSend).

#include "ApiEnums.h"
#include "BatchDispatch.h"

#include <QCoro/QCoroTask>
#include <QString>

// Every record type's reply handler, and the purges of the salutations, price-list lines and
// quotes.
BatchHandlers RecordHandlers();

// One record of `set` read by its key, its answer handled by the set's reply handler. The key goes
// into the address of the request: only a GUID is sent; nothing without a service.
QCoro::Task<void> GetRecordByKey(OrvaneAPIs set, QString key);
