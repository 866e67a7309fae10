/*
 * Gathers the store classes of the activity log and sales statistics.
 */
#include "DocumentsSchema.h"

#include "ActivityLog.h"
#include "SalesStatistics.h"

std::vector<const Store::ClassInfo*> ActivityAndStatisticsClasses()
{
    return Store::Classes<ActivityLog, DailyStatistic, MonthlyStatistic, MonthlyCAStatistic>();
}
