#pragma once
// The two transfer shapes the voice and haptic groups share: an upload (start, chunks, stop, with
// the keyboard's open update closed and the upload started again) and a real-time stream (start,
// pieces as each reply arrives, stop). Each group passes its own requests as callables returning
// a reply with `status` and `statusText`; progress follows every step.
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/frame/report.h"
#include "device/sdk/progress.h"
#include "util/asio.h"
#include "util/log.h"

namespace quorvex::sdk {
namespace flow {

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusUpdating = 1;           // an update is still open in the keyboard
inline constexpr int kLastAcceptedStreamStatus = 5;  // up to "buffer full" a piece counts as taken
// How often an upload closes an open update and starts again before it gives up.
inline constexpr int kMaxUploadRestarts = 3;

// Bytes from..from+count-1 of data (fewer at its end).
proto::Bytes slice(const proto::Bytes& data, std::size_t from, std::size_t count);

// Uploads `data` from `firstOffset` on in chunks of `chunkSize`: start() (status 1: stop() and
// start again, at most kMaxUploadRestarts times), sendChunk(offset, bytes) for every chunk, stop().
// Steps start, sending, done or error:start / error:stop; the reply that decided is returned.
template <class Reply, class Start, class SendChunk, class Stop>
Awaitable<Reply> upload(Start start, SendChunk sendChunk, Stop stop, const proto::Bytes& data,
                        std::size_t firstOffset, std::size_t chunkSize, ProgressSink progress, std::string what) {
  const std::uint64_t size = data.size();
  for (int restarts = 0;; ++restarts) {
    report(progress, progressStep("start", 0, size, "updateStatus"));
    const Reply started = co_await start();
    if (started.status == kStatusOk) break;
    if (started.status != kStatusUpdating || restarts >= kMaxUploadRestarts) {
      logLine(what + " upload refused at start: " + started.statusText);
      report(progress, progressStep("error:start", 0, size, "updateStatus"));
      co_return started;
    }
    const Reply closed = co_await stop();
    if (closed.status != kStatusOk) {
      logLine(what + " upload could not close the open update: " + closed.statusText);
      report(progress, progressStep("error:start", 0, size, "updateStatus"));
      co_return closed;
    }
  }
  for (std::size_t offset = firstOffset; offset < data.size(); offset += chunkSize) {
    proto::Bytes chunk = slice(data, offset, chunkSize);
    const std::size_t end = offset + chunk.size();
    co_await sendChunk(static_cast<std::uint32_t>(offset), std::move(chunk));
    report(progress, progressStep("sending", end, size, "updateStatus"));
  }
  const Reply stopped = co_await stop();
  if (stopped.status == kStatusOk) {
    report(progress, progressStep("done", size, size, "updateStatus"));
  } else {
    logLine(what + " upload refused at stop: " + stopped.statusText);
    report(progress, progressStep("error:stop", 0, size, "updateStatus"));
  }
  co_return stopped;
}

// The control codes of a real-time stream.
struct StreamControls {
  int stop = 0;
  int start = 1;
  int transmit = 2;
};

// Streams `data` in pieces of `pieceSize` through send(control, bytes): start, every piece as the
// previous reply arrives (a status above kLastAcceptedStreamStatus sends stop and ends), stop.
// Steps rtStart, rtDone or error:rtStart / error:rtSend / error:rtStop.
template <class Reply, class Send>
Awaitable<Reply> stream(Send send, const proto::Bytes& data, std::size_t pieceSize, StreamControls controls,
                        ProgressSink progress, std::string what) {
  const std::uint64_t total = data.size();
  const proto::Bytes none;  // named: no owning temporary inside co_await (g++ 12)
  report(progress, progressStep("rtStart", 0, total, "rtStatus"));
  const Reply started = co_await send(controls.start, none);
  if (started.status != kStatusOk) {
    logLine(what + " stream refused at start: " + started.statusText);
    report(progress, progressStep("error:rtStart", 0, total, "rtStatus"));
    co_return started;
  }
  for (std::size_t offset = 0; offset < data.size(); offset += pieceSize) {
    proto::Bytes piece = slice(data, offset, pieceSize);
    const Reply sent = co_await send(controls.transmit, std::move(piece));
    if (sent.status > kLastAcceptedStreamStatus) {
      logLine(what + " stream refused a piece: " + sent.statusText);
      report(progress, progressStep("error:rtSend", offset, total, "rtStatus"));
      co_await send(controls.stop, none);
      co_return sent;
    }
  }
  const Reply stopped = co_await send(controls.stop, none);
  if (stopped.status == kStatusOk) {
    report(progress, progressStep("rtDone", total, total, "rtStatus"));
  } else {
    logLine(what + " stream refused at stop: " + stopped.statusText);
    report(progress, progressStep("error:rtStop", total, total, "rtStatus"));
  }
  co_return stopped;
}

}  // namespace flow
}  // namespace quorvex::sdk
