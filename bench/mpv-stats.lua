-- Loaded into the reference player by run-deck-comparison.sh: prints its own
-- figures per file on one line to stderr, stamped on the player's clock.
--   first:  start of the file to its first playback restart (first frame shown), ms
--   end:    its end after the duration has played from that first frame, ms
--   gap:    the previous file's end to this file's first frame, ms
--   dropped / decoder-dropped frames, avsync mean and worst (ms)
local startFile, firstFrame, previousEnd
local avSum, avCount, avWorst = 0, 0, 0

mp.register_event("start-file", function()
    startFile = mp.get_time()
    firstFrame = nil
    avSum, avCount, avWorst = 0, 0, 0
end)

mp.register_event("playback-restart", function()
    if firstFrame == nil and startFile ~= nil then
        firstFrame = mp.get_time()
    end
end)

mp.observe_property("avsync", "number", function(_, value)
    if value == nil or firstFrame == nil then return end
    avSum = avSum + value
    avCount = avCount + 1
    if math.abs(value) > math.abs(avWorst) then avWorst = value end
end)

mp.add_hook("on_unload", 50, function()
    local now = mp.get_time()
    local duration = mp.get_property_number("duration", 0)
    local line = string.format("MPVSTAT first=%.1f end=%.1f gap=%s dropped=%d decoder-dropped=%d av-mean=%.1f av-worst=%.1f",
        firstFrame and (firstFrame - startFile) * 1000 or -1,
        firstFrame and ((now - firstFrame) - duration) * 1000 or -1,
        (previousEnd and firstFrame) and string.format("%.1f", (firstFrame - previousEnd) * 1000) or "-",
        mp.get_property_number("frame-drop-count", -1), mp.get_property_number("decoder-frame-drop-count", -1),
        avCount > 0 and avSum / avCount * 1000 or 0, avWorst * 1000)
    io.stderr:write(line .. "\n")
    previousEnd = now
end)
