-- Drives a headless Ardour (ardour7-lua on the dummy backend) through what a user does with
-- Korvel Pell: a session, the plug-in on a track, an automated parameter, an export, a save,
-- and after reopening the session another export.
--
--   ardour7-lua -- ardour_session.lua new    SESSION NAME
--   ardour7-lua -- ardour_session.lua render SESSION NAME FORMAT OUTFOLDER FILE AT_SECONDS TO_DB
--   ardour7-lua -- ardour_session.lua again  SESSION NAME FORMAT OUTFOLDER FILE
--
-- FORMAT is VST3 or LV2. `render` inserts the plug-in with its default program and automates
-- "Output Level" from 0 dB to TO_DB over 10 ms from AT_SECONDS. Every line for the caller
-- starts with "korvel:"; the last one is "korvel: done" when all went well.

local PLUGIN = "Korvel Pell"
local TRACK = "DI"
local EXPORT_PRESET = "4be8e1f6-0c5e-4f5d-9d1c-6b4f1d0e7a21" -- korvel-float.preset
local LEVEL_MIN, LEVEL_MAX = -24.0, 24.0 -- "Output Level" in dB

local command = arg[1]

local function say(...) print("korvel: " .. string.format(...)) end

local function stop(message)
  say("FAILED %s", message)
  if Session ~= nil and not Session:isnil() then
    collectgarbage("collect")
    close_session()
  end
  error(message)
end

local function format_of(name)
  if name == "VST3" then return ARDOUR.PluginType.VST3 end
  if name == "LV2" then return ARDOUR.PluginType.LV2 end
  stop("no plug-in format " .. tostring(name))
end

-- The plug-in's "Output Level" among all it lets Ardour automate: VST3 shows it by name on a
-- 0..1 scale, JUCE's LV2 as a property in dB whose name ends in its URI's last part.
local function output_level(processor)
  local automatable = processor:to_automatable()
  for p in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(p, false)
    if not control:isnil() then
      local name = control:name():lower()
      if name == "output level" or name:find("output_20level", 1, true) then return control end
    end
  end
  stop("the plug-in shows no Output Level")
end

local function value_for(control, db)
  local d = control:desc()
  if d.lower == 0 and d.upper == 1 then return (db - LEVEL_MIN) / (LEVEL_MAX - LEVEL_MIN) end
  return db
end

-- Ardour connects a new track to the master bus from a thread of its own, some time after
-- the track is made: a session saved before that keeps a track that reaches nothing, and
-- exports silence. The track's outputs go to the master's inputs here, before the save.
local function reaches_master(route)
  local outputs, inputs = route:output(), Session:master_out():input()
  if outputs:n_ports():n_audio() < 1 then return false end
  for i = 0, outputs:n_ports():n_audio() - 1 do
    local port, master = outputs:audio(i), inputs:audio(i)
    if port:isnil() or master:isnil() or not port:connected_to(master:name()) then return false end
  end
  return true
end

local function connect_to_master(route)
  local outputs, inputs = route:output(), Session:master_out():input()
  for i = 0, outputs:n_ports():n_audio() - 1 do
    local port, master = outputs:audio(i), inputs:audio(i)
    if not port:isnil() and not master:isnil() and not port:connected_to(master:name()) then
      port:connect(master:name())
    end
  end
  if not reaches_master(route) then stop("the track could not be connected to the master bus") end
end

local function track()
  local route = Session:route_by_name(TRACK)
  if route:isnil() then stop("the session has no track " .. TRACK) end
  if not reaches_master(route) then stop("the track " .. TRACK .. " does not reach the master bus") end
  return route
end

local function our_plugin(route, format)
  for i = 0, 16 do
    local processor = route:nth_plugin(i)
    if processor:isnil() then return nil end
    local insert = processor:to_plugininsert()
    if not insert:isnil() and insert:type() == format and insert:plugin(0):name() == PLUGIN then return processor end
  end
  return nil
end

local function export(folder, file)
  local range = Session:locations():session_range_location()
  if range == nil then stop("the session has no range: was the clip imported?") end
  local job = Session:simple_export()
  if not job:set_preset(EXPORT_PRESET) then stop("the export preset is not installed") end
  job:set_folder(folder)
  job:set_name(file)
  job:set_range(range:start():samples(), range:_end():samples())
  local t0 = ARDOUR.LuaAPI.monotonic_time()
  if not job:run_export() then stop("the export failed") end
  say("exported %s/%s.wav, samples %d to %d, in %.2f s", folder, file, range:start():samples(),
      range:_end():samples(), (ARDOUR.LuaAPI.monotonic_time() - t0) / 1e6)
end

local function save()
  if Session:save_state("", false, false, false, false, false) ~= 0 then stop("the session could not be saved") end
end

-- Every reference to the session's objects (routes, processors, controls) lives in these
-- functions' locals, so it can be collected before the session closes: a route or plug-in that
-- Lua still holds is otherwise destroyed when the shell exits, after its session and engine,
-- and corrupts the heap (at random, as the session closes or the shell ends).
local function close()
  collectgarbage("collect")
  collectgarbage("collect")
  close_session()
end

local function new_session(folder, name)
  if not create_session(folder, name, 48000) then error("korvel: the session could not be made") end
  local tracks = Session:new_audio_track(2, 2, nil, 1, TRACK, -1, ARDOUR.TrackMode.Normal, true)
  if tracks:size() ~= 1 then stop("the track could not be made") end
  tracks:front():set_name(TRACK)
  connect_to_master(tracks:front())
  save()
  say("session %s at %d Hz", name, Session:nominal_sample_rate())
end

local function render(format_name, out_folder, file, at, to_db)
  local format = format_of(format_name)
  local route = track()
  if route:to_track():playlist():n_regions() < 1 then stop("the track holds no clip") end
  if our_plugin(route, format) then stop("the plug-in is already on the track") end
  local processor = ARDOUR.LuaAPI.new_plugin(Session, PLUGIN, format, "")
  if processor:isnil() then stop("Ardour cannot load the " .. format_name .. " plug-in") end
  if route:add_processor_by_index(processor, 0, nil, true) ~= 0 then stop("the plug-in could not be inserted") end
  local level = output_level(processor)
  local list = level:alist()
  local rate = Session:nominal_sample_rate()
  local step = math.floor(at * rate + 0.5)
  local last = Session:locations():session_range_location():_end():samples()
  -- Plug-in automation runs on musical time: points closer than a tick merge, so the change
  -- is a 10 ms ramp rather than a step.
  list:clear_list()
  list:add(Temporal.timepos_t(0), value_for(level, 0.0), false, false)
  list:add(Temporal.timepos_t(step), value_for(level, 0.0), false, false)
  list:add(Temporal.timepos_t(step + math.floor(rate / 100)), value_for(level, to_db), false, false)
  list:add(Temporal.timepos_t(last), value_for(level, to_db), false, false)
  level:set_automation_state(ARDOUR.AutoState.Play)
  say("%s Output Level automated: 0 dB to %g dB from sample %d (%d points)", format_name, to_db, step, list:size())
  export(out_folder, file)
  save()
end

local function again(format_name, out_folder, file)
  local format = format_of(format_name)
  local route = track()
  if route:to_track():playlist():n_regions() < 1 then stop("the track holds no clip") end
  local processor = our_plugin(route, format)
  if not processor then stop("the " .. format_name .. " plug-in did not come back with the session") end
  local level = output_level(processor)
  if level:alist():size() < 4 then stop("the automation did not come back with the session") end
  if level:automation_state() ~= ARDOUR.AutoState.Play then stop("the automation is no longer played") end
  say("%s reopened with its automation (%d points)", format_name, level:alist():size())
  export(out_folder, file)
end

AudioEngine:set_backend("None (Dummy)", "", "")

if command == "new" then
  new_session(arg[2], arg[3])
  close()

elseif command == "render" or command == "again" then
  if not load_session(arg[2], arg[3]) then error("korvel: the session could not be opened") end
  if command == "render" then
    render(arg[4], arg[5], arg[6], tonumber(arg[7]), tonumber(arg[8]))
  else
    again(arg[4], arg[5], arg[6])
  end
  close()

else
  error("korvel: use new, render or again")
end
say("done")
