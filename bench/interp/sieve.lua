-- A sieve: primes below 8000, 1000 times.
local flags = {}
for _ = 1, 1000 do
  for i = 2, 8000 do flags[i] = 1 end
  local i = 2
  while true do
    if flags[i] ~= 0 then
      local j = i * i
      while j <= 8000 do
        flags[j] = 0
        j = j + i
      end
    end
    i = i + 1
    if i == 90 then break end
  end
end
local count = 0
for i = 2, 8000 do count = count + flags[i] end
print(count)
