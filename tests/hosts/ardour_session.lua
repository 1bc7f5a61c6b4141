-- Drives Ardour 7 headless (ardour7-lua, Dummy backend) through one phase of the host test.
-- run_ardour_test.sh runs the phases in order, each in a fresh Ardour process:
--   create        list the plug-in, make a session with a MIDI track playing it, check its
--                 parameters, set some, send MIDI, save and close
--   reopen-plain  reopen: the values come back, the selection stays as saved and the status
--                 reads idle (nothing was loaded, nothing failed)
--   reopen-song   put a song path into the saved plug-in state, reopen: the host reads the
--                 song's length from the "Duracion audio" output and status 1 or 3 (ready, results made), the
--                 settings are back; save again and check that the state still names the song
--   reopen-again  reopen the session the plug-in itself saved with the song loaded (its state
--                 now also holds the status and waveform texts): the song loads again
--   bounce-create a second session for an export right after reopening: the plug-in with its
--                 defaults on a MIDI track, its saved state naming the song, a MIDI region
--                 playing the first pads and a session range around it (ardour7-export then
--                 renders it; run_ardour_test.sh listens to the file)
-- Environment: SNIP_PHASE, SNIP_FORMAT (vst3 or lv2), SNIP_SESSION (session folder),
-- SNIP_SONG (song path, reopen-song and bounce-create), SNIP_SONG_SECONDS (its length).
-- Everything goes to stderr: stdout is lost when the process dies.

local function log(text)
  io.stderr:write(text .. "\n")
  io.stderr:flush()
end

local failures = 0
local function check(ok, what)
  if ok then
    log("ok    " .. what)
  else
    failures = failures + 1
    log("FAIL  " .. what)
  end
end

local function finish()
  if failures > 0 then
    log(string.format("%d check(s) failed", failures))
    os.exit(1)
  end
  log("phase passed")
  os.exit(0)
end

local phase = os.getenv("SNIP_PHASE")
local format = os.getenv("SNIP_FORMAT")
local sessionDir = os.getenv("SNIP_SESSION")
local sessionName = "snipwright-" .. format
local songPath = os.getenv("SNIP_SONG") or ""
local songSeconds = tonumber(os.getenv("SNIP_SONG_SECONDS") or "0")
local pluginType = format == "lv2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local lv2Uri = "https://velmora.example/plugins/snipwright"

-- Input and output parameters as the host must show them, with their ranges.
local inputs = {
  { "Inicio", "start", 0, 600 }, { "Fin", "end", 0, 600 },
  { "BPM del fragmento", "source_bpm", 30, 240 }, { "BPM de tu beat", "tempo", 30, 240 },
  { "Afinacion", "pitch", -12, 12 }, { "Cortes", "slices", 0, 2 }, { "Modo", "mode", 0, 2 },
  { "Propuesta", "variation", 0, 3 }, { "Otra variante", "seed", 0, 9999 },
  { "Fundidos", "fade", 1, 40 }, { "Duracion del corte", "length", 25, 100 },
  { "Reversa", "reverse", 0, 1 }, { "Color", "tone", -100, 100 }, { "Salida", "output", -36, 0 },
  { "Escuchar", "play", 0, 1 }, { "Repetir", "loop", 0, 1 }, { "Seguir nota MIDI", "gate", 0, 1 },
  { "Silenciar", "bypass", 0, 1 },
}
local outputs = { "Posicion", "Estado", "Progreso", "Duracion audio", "Pendiente" }

-- Values set in the first session and expected back after every reopen. The selection lies
-- beyond the test song, so a load has to correct it (reported for information: whether the
-- host takes the correction depends on the host).
local saved = { tempo = 128, pitch = -5, mode = 2, start = 100, ["end"] = 200 }

---------------------------------------------------------------------------------------------
-- Base64, for the VST3 state that Ardour keeps inside the session file.
local b64chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

local function b64decode(text)
  text = text:gsub("[^%w%+/=]", "")
  local out = {}
  for i = 1, #text, 4 do
    local n, pad = 0, 0
    for j = 0, 3 do
      local c = text:sub(i + j, i + j)
      local v = b64chars:find(c, 1, true)
      if c == "=" or not v then pad = pad + 1; v = 1 end
      n = n * 64 + (v - 1)
    end
    local bytes = string.char((n >> 16) & 255, (n >> 8) & 255, n & 255)
    out[#out + 1] = bytes:sub(1, 3 - pad)
  end
  return table.concat(out)
end

local function b64encode(data)
  local out = {}
  for i = 1, #data, 3 do
    local a, b, c = data:byte(i, i + 2)
    local n = (a << 16) | ((b or 0) << 8) | (c or 0)
    local quad = {}
    for j = 3, 0, -1 do
      local v = (n >> (6 * j)) & 63
      quad[#quad + 1] = b64chars:sub(v + 1, v + 1)
    end
    if not b then quad[3] = "=" end
    if not c then quad[4] = "=" end
    out[#out + 1] = table.concat(quad)
  end
  return table.concat(out)
end

local function readFile(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local data = f:read("a")
  f:close()
  return data
end

local function writeFile(path, data)
  local f = assert(io.open(path, "wb"))
  f:write(data)
  f:close()
end

-- Ardour's VST3 chunk: "VST3", version, class id (32 chars), offset of the entry list; the
-- component state; then "List", entry count and entries (4-char id, offset, size).
local function vst3ChunkParts(chunk)
  assert(chunk:sub(1, 4) == "VST3", "not a VST3 state chunk")
  local version, classId, listAt = string.unpack("<i4c32i8", chunk, 5)
  assert(chunk:sub(listAt + 1, listAt + 4) == "List", "VST3 state chunk without entry list")
  local count = string.unpack("<i4", chunk, listAt + 5)
  local entries, pos = {}, listAt + 9
  for _ = 1, count do
    local id, offset, size
    id, offset, size, pos = string.unpack("<c4i8i8", chunk, pos)
    entries[#entries + 1] = { id = id, data = chunk:sub(offset + 1, offset + size) }
  end
  return version, classId, entries
end

local function vst3ChunkBuild(version, classId, entries)
  local header = 4 + 4 + 32 + 8
  local body, index, offset = {}, {}, header
  for _, e in ipairs(entries) do
    body[#body + 1] = e.data
    index[#index + 1] = string.pack("<c4i8i8", e.id, offset, #e.data)
    offset = offset + #e.data
  end
  return "VST3" .. string.pack("<i4c32i8", version, classId, offset) .. table.concat(body)
    .. "List" .. string.pack("<i4", #entries) .. table.concat(index)
end

local function sessionFile() return sessionDir .. "/" .. sessionName .. ".ardour" end

---------------------------------------------------------------------------------------------
-- A MIDI region written into a saved session: Ardour 7.3's Lua can fill a MIDI region's
-- model but not make a region, so the file, its source and the region go in as Ardour itself
-- saves them.

-- The pattern the bounce plays: pads 36.. on the first beats at 120 BPM (Ardour's default
-- tempo), three quarters of a beat each.
local padNotes = { 36, 37, 38, 39 }
local bounceBeats = #padNotes + 1 -- one beat of tail for the last pad's release
local superclockRate = 282240000 -- Ardour 7's time unit per second
local beatSeconds = 0.5

local function varLen(n)
  local bytes = { string.char(n & 0x7F) }
  n = n >> 7
  while n > 0 do
    table.insert(bytes, 1, string.char((n & 0x7F) | 0x80))
    n = n >> 7
  end
  return table.concat(bytes)
end

-- A format-0 Standard MIDI File with Ardour's own resolution (19200 ticks a beat).
local function padPatternSmf()
  local ppqn, events, now = 19200, {}, 0
  for i, note in ipairs(padNotes) do
    local on, off = (i - 1) * ppqn, (i - 1) * ppqn + ppqn * 3 // 4
    events[#events + 1] = varLen(on - now) .. string.char(0x90, note, 110)
    events[#events + 1] = varLen(off - on) .. string.char(0x80, note, 0)
    now = off
  end
  events[#events + 1] = varLen(0) .. "\xFF\x2F\x00"
  local track = table.concat(events)
  return "MThd" .. string.pack(">I4I2I2I2", 6, 0, 1, ppqn) .. "MTrk" .. string.pack(">I4", #track) .. track
end

local function superclocks(seconds) return string.format("a%d", math.floor(seconds * superclockRate)) end

local function addPadRegion()
  local folder = sessionDir:match("[^/]+$")
  writeFile(sessionDir .. "/interchange/" .. folder .. "/midifiles/pads.mid", padPatternSmf())
  local xml = assert(readFile(sessionFile()))
  local sourceId, regionId, rangeId = "90001", "90002", "90003"
  local length = superclocks(#padNotes * beatSeconds)
  local n1, n2, n3, n4
  xml, n1 = xml:gsub("<Sources/>", function()
    return '<Sources>\n    <Source name="pads.mid" type="midi" flags="" id="' .. sourceId
      .. '" captured-for="Snipwright" origin=""/>\n  </Sources>'
  end, 1)
  xml, n2 = xml:gsub("<Locations/>", function()
    return '<Locations>\n    <Location id="' .. rangeId .. '" name="session" start="a0" end="'
      .. superclocks(bounceBeats * beatSeconds) .. '" flags="IsSessionRange" locked="0" timestamp="1" cue="0"/>\n  </Locations>'
  end, 1)
  xml, n3 = xml:gsub('(<Playlist [^>]*type="midi"[^>]*)/>', function(open)
    return open .. '>\n      <Region name="pads" muted="0" opaque="1" locked="0" video-locked="0"'
      .. ' automation-bound="0" start="a0" length="' .. length .. '@a0" position="a0"'
      .. ' sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1"'
      .. ' layering-index="0" tags="" type="midi" id="' .. regionId .. '" source-0="' .. sourceId
      .. '" master-source-0="' .. sourceId .. '"/>\n    </Playlist>'
  end, 1)
  -- Objects Ardour makes after loading take their ids from this counter: keep it past ours.
  xml, n4 = xml:gsub('id%-counter="%d+"', 'id-counter="100000"', 1)
  assert(n1 == 1 and n2 == 1 and n3 == 1 and n4 == 1, "the saved session is not laid out as expected")
  writeFile(sessionFile(), xml)
end

-- The plug-in's own state ("__dpf_state_begin__", key, value, ...) inside the saved session.
local function vst3ComponentState()
  local xml = assert(readFile(sessionFile()), "no session file")
  local chunk = xml:match("<chunk>([^<]*)</chunk>")
  if not chunk then return nil end
  local _, _, entries = vst3ChunkParts(b64decode(chunk))
  for _, e in ipairs(entries) do
    if e.id == "Comp" then return e.data end
  end
end

-- The plug-in's LV2 state file that the last save wrote.
local function lv2StateFile()
  local xml = assert(readFile(sessionFile()), "no session file")
  local id = xml:match('<Processor id="(%d+)"[^>]*type="lv2"[^>]*unique%-id="' .. lv2Uri:gsub("%p", "%%%0") .. '"')
  local dir = xml:match('<lv2 [^>]*state%-dir="([^"]+)"')
  if not id or not dir then return nil end
  return sessionDir .. "/plugins/" .. id .. "/" .. dir .. "/state.ttl"
end

-- The saved "source" value, as far as the session on disk tells.
local function savedSource()
  if format == "vst3" then
    local state = vst3ComponentState()
    return state and state:match("%zsource%z([^%z]*)%z")
  end
  local ttl = lv2StateFile() and readFile(lv2StateFile())
  if not ttl then return nil end
  local uri = ttl:match("#source>%s*<([^>]*)>") or ttl:match('#source>%s*"([^"]*)"')
  if not uri then return nil end
  uri = uri:gsub("^file://", "")
  return (uri:gsub("%%(%x%x)", function(h) return string.char(tonumber(h, 16)) end))
end

local function injectSource(path)
  if format == "vst3" then
    local xml = assert(readFile(sessionFile()))
    local chunk = assert(xml:match("<chunk>([^<]*)</chunk>"), "no VST3 chunk in the session")
    local version, classId, entries = vst3ChunkParts(b64decode(chunk))
    local replaced = 0
    for _, e in ipairs(entries) do
      if e.id == "Comp" then
        e.data, replaced = e.data:gsub("%zsource%z[^%z]*%z", function() return "\0source\0" .. path .. "\0" end, 1)
      end
    end
    assert(replaced == 1, "no source key in the saved VST3 state")
    local rebuilt = b64encode(vst3ChunkBuild(version, classId, entries))
    writeFile(sessionFile(), (xml:gsub("<chunk>[^<]*</chunk>", function() return "<chunk>" .. rebuilt .. "</chunk>" end, 1)))
  else
    local file = assert(lv2StateFile(), "no LV2 state in the session")
    local ttl = assert(readFile(file))
    local n
    -- A file URI, as lilv writes paths outside the session; blanks and the like are escaped.
    local uri = "file://" .. path:gsub("[^%w/%._~%-]", function(c) return string.format("%%%02X", c:byte()) end)
    ttl, n = ttl:gsub("(#source>%s*)<[^>]*>", function(prefix) return prefix .. "<" .. uri .. ">" end, 1)
    if n == 0 then -- an empty path may not be saved at all
      ttl, n = ttl:gsub("state:state %[", function(open)
        return open .. "\n\t\t<" .. lv2Uri .. "#source> <" .. uri .. "> ;"
      end, 1)
    end
    assert(n == 1, "no plug-in state block in the saved LV2 state")
    writeFile(file, ttl)
  end
end

---------------------------------------------------------------------------------------------
-- Host side.

local function startEngine()
  AudioEngine:set_backend("None (Dummy)", "", "")
  AudioEngine:set_sample_rate(48000)
  AudioEngine:set_buffer_size(256)
  -- The engine must run before plug-ins are listed, or Ardour 7.3 crashes.
  assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")
end

local function findPluginInfo()
  local found = nil
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == pluginType and p.name == "Velmora Snipwright" then found = p end
  end
  return found
end

-- The plug-in's controls by name: port number for reading, nth-control index for writing.
local function mapParameters(plugin)
  local byName = {}
  local which = 0
  while true do
    local port, refs = plugin:nth_parameter(which, false)
    if not refs[2] then break end
    local _, pd = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
    byName[plugin:parameter_label(port)] = {
      which = which, port = port, input = plugin:parameter_is_input(port),
      lower = pd[2].lower, upper = pd[2].upper,
    }
    which = which + 1
  end
  return byName
end

local function theInstrument()
  for t in Session:get_tracks():iter() do
    local proc = t:the_instrument()
    if not proc:isnil() then return t, proc end
  end
end

local function value(proc, entry)
  return (ARDOUR.LuaAPI.get_plugin_insert_param(proc:to_insert(), entry.which, false))
end

local function symbolEntry(params, symbol)
  for _, row in ipairs(inputs) do
    if row[2] == symbol then return params[row[1]] end
  end
end

-- A new session in sessionDir with one MIDI track playing the plug-in; returns the new tracks.
local function newSessionPlaying(info)
  os.execute("rm -rf '" .. sessionDir .. "'")
  assert(create_session(sessionDir, sessionName, 48000), "the session was not created")
  return Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Snipwright",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
end

local function runCycles(n) ARDOUR.LuaAPI.wait_for_process_callback(n, 5000) end

local function checkSavedValues(proc, params, label)
  for symbol, expected in pairs(saved) do
    if symbol ~= "start" and symbol ~= "end" then
      local got = value(proc, symbolEntry(params, symbol))
      check(got == expected, string.format("%s: %s is %s (expected %s)", label, symbol, tostring(got), tostring(expected)))
    end
  end
end

local function sendMidi(insert, bytes)
  local parser = ARDOUR.RawMidiParser()
  for _, b in ipairs(bytes) do
    if parser:process_byte(b) then
      insert:write_immediate_event(Evoral.EventType.MIDI_EVENT, parser:buffer_size(), parser:midi_buffer())
    end
  end
end

local function saveAndClose()
  Session:save_state("", false, false, false, false, false)
  close_session()
end

local function reopen()
  local s = load_session(sessionDir, sessionName)
  assert(s, "the session did not open")
  local track, proc = theInstrument()
  assert(proc, "no instrument in the reopened session")
  check(proc:display_name() == "Velmora Snipwright", "reopened track plays Velmora Snipwright")
  return proc, mapParameters(proc:to_insert():plugin(0))
end

---------------------------------------------------------------------------------------------

if phase == "reopen-song" then
  -- Done before Ardour reads the session, as a user's edited project would be.
  injectSource(songPath)
  check(savedSource() == songPath, "the saved plug-in state now names the song")
end

startEngine()

if phase == "create" then
  local info = findPluginInfo()
  check(info ~= nil, "the " .. format .. " plug-in is listed")
  if not info then finish() end
  check(info.creator == "Velmora", "maker is Velmora (got " .. tostring(info.creator) .. ")")
  check(info:is_instrument(), "listed as an instrument")
  if format == "lv2" then
    check(info.unique_id == lv2Uri, "LV2 URI " .. info.unique_id)
  end

  local tracks = newSessionPlaying(info)
  check(tracks:size() == 1, "a MIDI track was added")
  local _, proc = theInstrument()
  check(proc ~= nil, "the track has the plug-in as its instrument")
  if not proc then finish() end
  check(proc:display_name() == "Velmora Snipwright", "instrument name " .. proc:display_name())
  local insert = proc:to_insert()
  local plugin = insert:plugin(0)
  check(plugin:maker() == "Velmora", "instance maker " .. plugin:maker())

  local params = mapParameters(plugin)
  for _, row in ipairs(inputs) do
    local p = params[row[1]]
    check(p ~= nil and p.input and p.lower == row[3] and p.upper == row[4],
      string.format("input parameter %q (%s) from %g to %g", row[1], row[2], row[3], row[4]))
  end
  for _, name in ipairs(outputs) do
    local p = params[name]
    check(p ~= nil and not p.input, string.format("output parameter %q", name))
  end

  -- The three programs name the modes; hosts offer them as presets.
  -- In an order where every load changes the mode.
  for _, p in ipairs({ { "CORTES", 1 }, { "CONTRATIEMPO", 2 }, { "LOOP", 0 } }) do
    local label, mode = p[1], p[2]
    local preset = plugin:preset_by_label(label)
    check(preset ~= nil and preset.valid, "preset " .. label .. " is offered")
    if format == "lv2" and preset and preset.valid then
      -- Loading a VST3 program from a headless Ardour 7.3 blocks inside Ardour's restart
      -- handling, so the program switch is exercised through LV2 only.
      plugin:load_preset(preset)
      runCycles(4)
      local got = value(proc, symbolEntry(params, "mode"))
      check(got == mode, string.format("preset %s sets mode %d (got %s)", label, mode, tostring(got)))
    end
  end

  runCycles(4)
  for symbol, v in pairs(saved) do
    ARDOUR.LuaAPI.set_processor_param(proc, symbolEntry(params, symbol).which, v)
  end
  runCycles(8)
  for symbol, v in pairs(saved) do
    local got = value(proc, symbolEntry(params, symbol))
    check(got == v, string.format("%s reads back %s (set %s)", symbol, tostring(got), tostring(v)))
  end

  -- Pads and "all notes off" with nothing generated yet: the plug-in must simply stay alive.
  for note = 36, 51 do sendMidi(insert, { 0x90, note, 100 }) end
  runCycles(4)
  sendMidi(insert, { 0xB0, 123, 0 })
  for note = 36, 51 do sendMidi(insert, { 0x80, note, 0 }) end
  runCycles(16)
  check(AudioEngine:running(), "the engine still runs after MIDI notes and CC 123")
  check(proc:active(), "the plug-in is still active after MIDI notes and CC 123")
  check(value(proc, symbolEntry(params, "tempo")) == saved.tempo, "the plug-in still answers after MIDI")

  saveAndClose()
  check((savedSource() or "") == "", "the saved state holds no song path")
  finish()
end

if phase == "reopen-plain" then
  local proc, params = reopen()
  runCycles(64) -- about 0.3 s of audio blocks
  checkSavedValues(proc, params, "reopened")
  -- Control case for the song check: without a song nothing may touch the selection.
  local s, e = value(proc, symbolEntry(params, "start")), value(proc, symbolEntry(params, "end"))
  check(s == saved.start, "start stays at 100 without a song (got " .. tostring(s) .. ")")
  check(e == saved["end"], "end stays at 200 without a song (got " .. tostring(e) .. ")")
  -- Reopening a session that never had a song must not report a failed load.
  local status = value(proc, params["Estado"])
  check(status == 0, "status output reads 0 (idle) without a song (got " .. tostring(status) .. ")")
  close_session()
  finish()
end

if phase == "reopen-song" then
  local proc, params = reopen()
  local startEntry, endEntry = symbolEntry(params, "start"), symbolEntry(params, "end")
  local duration, status = params["Duracion audio"], params["Estado"]
  -- Loading a short WAV takes milliseconds; allow a slow machine up to 10 s. A status of 9
  -- can be transient (restored settings arriving while the load waits), so wait for the song
  -- and, where the host takes the corrected selection, the results the reopened project makes
  -- from it (3); a host that keeps the saved selection beyond the song leaves it ready (1).
  local function settled(st) return st == 1 or st == 3 end
  local deadline = ARDOUR.LuaAPI.monotonic_time() + 10 * 1000000
  repeat
    runCycles(16)
  until (settled(value(proc, status)) and value(proc, duration) > 0) or ARDOUR.LuaAPI.monotonic_time() > deadline
  runCycles(16) -- the selection correction reaches the host at the next blocks
  local d, st = value(proc, duration), value(proc, status)
  check(math.abs(d - songSeconds) < 1e-4,
    string.format("duration output reads the song length %g (got %s)", songSeconds, tostring(d)))
  check(settled(st), "status output reads 1 or 3 (song ready, results made) (got " .. tostring(st) .. ")")
  -- The load limits the saved selection (100..200 s) to the song and asks the host to take
  -- the new values; whether they stick depends on the format and the host: Ardour 7.3 gives
  -- LV2 plug-ins no way to change their own controls, and for VST3 it may send its restored
  -- values after the correction. So this is reported, not required.
  local s, e = value(proc, startEntry), value(proc, endEntry)
  log(string.format("info  selection as the host sees it after the load: %s..%s s", tostring(s), tostring(e)))
  checkSavedValues(proc, params, "reopened with a song")
  saveAndClose()
  local source = savedSource() or ""
  check(source == songPath or source:match("[^/]+$") == songPath:match("[^/]+$"),
    "the re-saved state still names the song (" .. source .. ")")
  finish()
end

if phase == "reopen-again" then
  local proc, params = reopen()
  local duration, status = params["Duracion audio"], params["Estado"]
  local function settled(st) return st == 1 or st == 3 end
  local deadline = ARDOUR.LuaAPI.monotonic_time() + 10 * 1000000
  repeat
    runCycles(16)
  until (settled(value(proc, status)) and value(proc, duration) > 0) or ARDOUR.LuaAPI.monotonic_time() > deadline
  local d, st = value(proc, duration), value(proc, status)
  check(math.abs(d - songSeconds) < 1e-4,
    string.format("duration output reads the song length %g again (got %s)", songSeconds, tostring(d)))
  check(settled(st), "status output reads 1 or 3 (song ready, results made) again (got " .. tostring(st) .. ")")
  checkSavedValues(proc, params, "reopened again")
  close_session()
  finish()
end

if phase == "bounce-create" then
  local info = findPluginInfo()
  check(info ~= nil, "the " .. format .. " plug-in is listed")
  if not info then finish() end
  local tracks = newSessionPlaying(info)
  check(tracks:size() == 1, "a MIDI track with the plug-in was added")
  runCycles(8)
  saveAndClose()
  injectSource(songPath)
  check(savedSource() == songPath, "the saved plug-in state names the song")
  addPadRegion()
  log("info  the session plays pads " .. table.concat(padNotes, " ") .. " from its start")
  finish()
end

log("unknown phase " .. tostring(phase))
os.exit(2)
