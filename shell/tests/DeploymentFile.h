#pragma once
// Deployment settings of one test: written to a file of its own, named by
// TILL_DEPLOYMENT_SETTINGS for the object's lifetime.

#include "DeploymentSettings.h"
#include "TestSupport.h"

#include <QFile>

#include <nlohmann/json.hpp>

class DeploymentFile {
public:
    explicit DeploymentFile(const nlohmann::json& settings)
    {
        QFile file(folder_.File(QStringLiteral("deployment.json")));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(settings.dump()));
        file.close();
        qputenv("TILL_DEPLOYMENT_SETTINGS", QFile::encodeName(file.fileName()));
        DeploymentSettings::Reload();
    }
    ~DeploymentFile()
    {
        qunsetenv("TILL_DEPLOYMENT_SETTINGS");
        DeploymentSettings::Reload();
    }
    DeploymentFile(const DeploymentFile&) = delete;
    DeploymentFile& operator=(const DeploymentFile&) = delete;

private:
    TempFolder folder_;
};
