#pragma once
// What the synchronisation of every record type shares: the effective service as the client
// takes it and the end of every Read (the paged read itself is DataProvider::ReadPages).

#include "ApiEnums.h"
#include "RecordSupport.h"
#include "ServiceConnection.h"
#include "ServiceSettings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>

class CancellationSource;

// The service settings record as the Business Central client takes it.
ServiceConnection ToConnection(const ServiceSettings& settings);

// Progress text of a download, shown on the progress page when there is one.
using ProgressReporter = std::function<void(const QString& text)>;

// The end of every Read: the telemetry event of a failure, then the failure thrown again when
// a cancellation source was given, or returned in the result.
BaseResult ReadFailed(std::exception_ptr failure, const QString& className,
                      const std::shared_ptr<CancellationSource>& cts);
