-- wrk load for orbelin-server: each connection plays live games. A wrk thread's connections
-- share one pool of games; a request takes a game that has no request in flight, or opens a
-- new one with /start when none is free, so there are about as many games as connections.
-- Each game's cookies come from its /start reply's Set-Cookie headers and go back in a Cookie
-- header. The main engine is held while the lander sinks, so a game hovers until its fuel is
-- gone and then falls; a game that ends is replaced.
--
-- Behind a load balancer a /start reply carries two Set-Cookie headers, the game's token and
-- the balancer's own, and wrk hands a script only the last header of a name (the balancer's,
-- which it adds after the server's). So the games may also come ready-made from a file
-- (open_games.py): wrk ... -s stav.lua URL -- GAMES_FILE WRK_THREADS, one "ID COOKIE" line per
-- game, COOKIE being the whole Cookie header to send. They are played first; a /start reply
-- whose token wrk cannot see is counted as "blind".

local free = {}    -- ids of games with no request in flight
local engineOff = {} -- id -> the game's state request with the main engine off
local engineOn = {}  -- id -> the same with it held
local held = {}      -- id -> whether the main engine is held in the next request
local startRequest
starts, states, ends, failures, blind = 0, 0, 0, 0, 0

-- A game's two requests are written once, when its cookie is known, so that a request costs
-- wrk no Lua string building.
local function prepare(id, cookie)
  local path = "/stav?id=" .. id .. "&nahoru="
  local headers = { ["Cookie"] = cookie }
  engineOff[id] = wrk.format("GET", path .. "0&doleva=0&doprava=0", headers)
  engineOn[id] = wrk.format("GET", path .. "1&doleva=0&doprava=0", headers)
end

function init(args)
  startRequest = wrk.format("GET", "/start")
  if args[1] == nil then
    return
  end
  local stride = tonumber(args[2] or "1")
  local n = 0
  for line in io.lines(args[1]) do
    if n % stride == slot then
      local id, cookie = line:match("^(%d+) (.+)$")
      prepare(id, cookie)
      free[#free + 1] = id
    end
    n = n + 1
  end
end

function request()
  local id = table.remove(free)
  if id == nil then
    return startRequest
  end
  if held[id] then
    return engineOn[id]
  end
  return engineOff[id]
end

-- The value of a header, whatever the case of its name (HAProxy writes names in lower case).
local function header(headers, name)
  for k, v in pairs(headers) do
    if k:lower() == name then
      return v
    end
  end
  return nil
end

function response(status, headers, body)
  if status ~= 200 then
    failures = failures + 1
    return
  end
  local first, vy = body:match("^([^\r]*)\r\n[^\r]*\r\n[^ ]* ([^\r]*)\r\n")
  if first == nil then
    -- "Zdar!" or "Krach!" and a reason: the game is gone.
    ends = ends + 1
    return
  end
  if engineOff[first] == nil then
    -- A game this thread does not know yet: the reply to its /start.
    local cookie = header(headers, "set-cookie")
    local token = cookie and cookie:match("orbelin=(%x+)")
    if token == nil then
      blind = blind + 1
      return
    end
    prepare(first, "orbelin=" .. token)
    starts = starts + 1
  else
    states = states + 1
  end
  held[first] = tonumber(vy) < 0
  free[#free + 1] = first
end

local threads = {}

function setup(thread)
  thread:set("slot", #threads)
  table.insert(threads, thread)
end

function done(summary, latency, requests)
  local s, t, e, f, b = 0, 0, 0, 0, 0
  for _, thread in ipairs(threads) do
    s = s + thread:get("starts")
    t = t + thread:get("states")
    e = e + thread:get("ends")
    f = f + thread:get("failures")
    b = b + thread:get("blind")
  end
  io.write(string.format("games: %d started, %d state replies, %d ended, %d failures, " ..
                         "%d blind starts\n", s, t, e, f, b))
end
