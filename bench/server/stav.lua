-- wrk load for orbelin-server: each connection plays live games. A wrk thread's connections
-- share one pool of games; a request takes a game that has no request in flight, or opens a
-- new one with /start when none is free, so there are about as many games as connections.
-- Each game's token comes from its /start reply's Set-Cookie and goes back in a Cookie
-- header. The main engine is held while the lander sinks, so a game hovers until its fuel is
-- gone and then falls; a game that ends is replaced by a new /start.

local free = {}    -- ids of games with no request in flight
local tokens = {}  -- id -> token
local up = {}      -- id -> "0" or "1", the main engine for the next request
starts, states, ends, failures = 0, 0, 0, 0

function request()
  local id = table.remove(free)
  if id == nil then
    return wrk.format("GET", "/start")
  end
  return wrk.format("GET", "/stav?id=" .. id .. "&nahoru=" .. up[id] .. "&doleva=0&doprava=0",
                    { ["Cookie"] = "orbelin=" .. tokens[id] })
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
  local cookie = headers["Set-Cookie"]
  if cookie ~= nil then
    tokens[first] = cookie:match("orbelin=(%x+)")
    starts = starts + 1
  else
    states = states + 1
  end
  up[first] = (tonumber(vy) < 0) and "1" or "0"
  table.insert(free, first)
end

local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function done(summary, latency, requests)
  local s, t, e, f = 0, 0, 0, 0
  for _, thread in ipairs(threads) do
    s = s + thread:get("starts")
    t = t + thread:get("states")
    e = e + thread:get("ends")
    f = f + thread:get("failures")
  end
  io.write(string.format("games: %d started, %d state replies, %d ended, %d failures\n",
                         s, t, e, f))
end
