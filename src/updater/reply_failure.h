#pragma once

#include "updater/download_error.h"

class QNetworkReply;

// Why a network reply ended without what was asked for, as far as the reply tells.
namespace reply_failure {

// Keeps the first certificate problem of `reply`'s handshake: once the handshake has failed, the
// reply itself only says that it failed. Call right after the request is sent.
void watch(QNetworkReply *reply);

// The cause for a finished reply that did not bring a whole 2xx answer. A reply that this side
// did not abort but that ended as cancelled ran into the transfer time-out: Stalled.
FailureCause cause_of(const QNetworkReply &reply);

} // namespace reply_failure
