#pragma once
// What the synchronisation of every record type shares: the effective service as the client
// takes it, the paged read of an entity set and the end of every Read.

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

// One page of a paged read: the parsed answer. Answering false ends the read.
using PageHandler = std::function<bool(const nlohmann::json& page)>;

// The paged read of an entity set: GET of the set with `filter`, then of each next link (only
// of the service's own address, at most a bounded number of pages), until an empty answer or a
// page without next link. Each page goes to `onPage`. With `cts` cancelled, stops with an error
// before the next request. Failures are thrown.
QCoro::Task<void> ReadPages(OrvaneAPIs api, ServiceConnection connection, QString filter, int timeout,
                            std::shared_ptr<CancellationSource> cts, PageHandler onPage);

// The end of every Read: the telemetry event of a failure, then the failure thrown again when
// a cancellation source was given, or returned in the result.
BaseResult ReadFailed(std::exception_ptr failure, const QString& className,
                      const std::shared_ptr<CancellationSource>& cts);
