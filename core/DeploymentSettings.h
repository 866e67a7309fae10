#pragma once
// Settings of one installation that are neither in the code nor in the local database: the
// addresses of the outside services and the secrets (telemetry secret, service-to-service client).
//
// They are read from a JSON object in the file named by TILL_DEPLOYMENT_SETTINGS, else
// "deployment.json" in the application's configuration folder. Secrets are only taken from a file
// that its owner alone can read; otherwise they count as missing. A file that others than its
// owner can write (or owned by another user than this one or the administrator) is not read at
// all, and Refusal() says so.

#include <QString>

namespace DeploymentSettings {

// A plain setting, or `fallback` when it is missing.
QString Get(const QString& key, const QString& fallback = {});
// A yes-or-no setting (a JSON boolean), or `fallback` when it is missing or not a boolean.
bool GetFlag(const QString& key, bool fallback = false);
// A secret; empty when missing or when the file is readable by others than its owner.
QString GetSecret(const QString& key);
// Why the file was not read, in French for the user; empty when it was read or does not exist.
QString Refusal();
// The file in use (which may not exist).
QString FilePath();
// Forget what was read, so that the next call reads the file again (tests, settings changes).
void Reload();

} // namespace DeploymentSettings
