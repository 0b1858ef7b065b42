-- The same client-side work as stav.lua (a request written once and handed to wrk from Lua for
-- every request, every reply body matched and its game looked up in Lua) against a server with
-- one fixed reply shaped as a game's state (run-wrk.sh's nginx at /stav), so that both servers
-- are measured through an equally busy wrk.
replies = 0
local known = { ["1"] = true }
local state

function init(args)
  state = wrk.format("GET", "/stav?id=1&nahoru=0&doleva=0&doprava=0",
                     { ["Cookie"] = "orbelin=00000000000000000000000000000000" })
end

function request()
  return state
end

function response(status, headers, body)
  local first, vy = body:match("^([^\r]*)\r\n[^\r]*\r\n[^ ]* ([^\r]*)\r\n")
  if first ~= nil and known[first] ~= nil and tonumber(vy) ~= nil then
    replies = replies + 1
  end
end

local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

-- How many replies were the state looked for: all of them, or the work above was not done.
function done(summary, latency, requests)
  local n = 0
  for _, thread in ipairs(threads) do
    n = n + thread:get("replies")
  end
  io.write(string.format("replies matched: %d of %d\n", n, summary.requests))
end
